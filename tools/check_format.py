#!/usr/bin/env python3
"""Fails when a C++ source of the project differs from what clang-format makes of it.

Every .cpp, .hpp, .h and .cc file under the repository root is checked against .clang-format, but
for build trees (folders named build*, or holding a CMakeCache.txt) and hidden folders.

Usage: check_format.py CLANG_FORMAT [repository root]   (default root: the parent of this folder)
Exit status 0 when every file is formatted, 1 with clang-format's report otherwise.
"""
import os
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc")


def sources(root):
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name for name in subfolders
            if not name.startswith((".", "build"))
            and not os.path.exists(os.path.join(folder, name, "CMakeCache.txt")))
        found += [os.path.join(folder, name) for name in sorted(files) if name.endswith(SOURCE_SUFFIXES)]
    return found


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    clang_format = argv[1]
    root = argv[2] if len(argv) == 3 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = sources(root)
    if not shutil.which(clang_format):
        print(f"{clang_format} not found: install Debian's clang-format")
        return 1
    if not files:
        print(f"no C++ sources under {root}")
        return 1
    failed = False
    # A few hundred paths per call keep the command line short.
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        result = subprocess.run([clang_format, "--dry-run", "-Werror", *batch],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            failed = True
            sys.stdout.write(result.stdout)
    if failed:
        print(f"run: {clang_format} -i <file> (style: {os.path.join(root, '.clang-format')})")
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
