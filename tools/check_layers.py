#!/usr/bin/env python3
"""Fails when a C++ file under core/ or python/ includes a project header from a layer above its own.

The layers are listed, lowest first, in tools/layers.txt (see the comments there). A quoted include
"<folder>/<file>" names the folder core/<folder> or python/<folder>, whichever exists; an include
that names neither (a system or test-support header) is not judged. Every file under core/ and
python/, and every folder it includes from, must be in the list.

Usage: check_layers.py [repository root]   (default: the parent of this script's folder)
Exit status 0 when every include points down, 1 with one line per offending include otherwise.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc")


class Layers:
    def __init__(self, text, origin):
        self.order = []  # folders, lowest first
        self.allowed = set()  # (area folder, area folder) pairs
        for number, raw in enumerate(text.splitlines(), 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "allow" and len(words) == 3:
                self.allowed.add((words[1].rstrip("/"), words[2].rstrip("/")))
            elif len(words) == 1:
                self.order.append(words[0].rstrip("/"))
            else:
                raise SystemExit(f"{origin}:{number}: expected a folder or 'allow <area> <area>': {raw!r}")
        if len(set(self.order)) != len(self.order):
            raise SystemExit(f"{origin}: a folder is listed twice")

    def place(self, path):
        """(layer index, area folder or None) of a repository-relative path, or None outside every layer."""
        parts = path.split("/")
        # The deepest listed folder that contains the path: "python" holds module.cpp, while
        # "python/sdk" is a layer of its own.
        for depth in range(len(parts) - 1, 0, -1):
            folder = "/".join(parts[:depth])
            if folder in self.order:
                area = "/".join(parts[: depth + 1]) if len(parts) > depth + 1 else None
                return self.order.index(folder), area
        return None


def included_path(root, include):
    """The repository-relative path that a quoted include names, or None when it is not a layer's."""
    first = include.split("/", 1)[0]
    if "/" not in include:
        return None
    for top in ("core", "python"):
        if os.path.isdir(os.path.join(root, top, first)):
            return f"{top}/{include}"
    return None


def check(root, layers):
    problems = []
    for top in ("core", "python"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(directory, name)
                path = os.path.relpath(full, root).replace(os.sep, "/")
                own = layers.place(path)
                if own is None:
                    problems.append(f"{path}: in a folder that the layer list does not name")
                    continue
                with open(full, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = included_path(root, m.group(1))
                        if target is None:
                            continue
                        theirs = layers.place(target)
                        if theirs is None:
                            problems.append(f'{path}:{number}: includes "{m.group(1)}", from a folder that the '
                                            "layer list does not name")
                            continue
                        problem = judge(layers, own, theirs)
                        if problem:
                            problems.append(f'{path}:{number}: includes "{m.group(1)}", {problem}')
    return problems


def judge(layers, own, theirs):
    (own_level, own_area), (their_level, their_area) = own, theirs
    own_folder, their_folder = layers.order[own_level], layers.order[their_level]
    if their_level > own_level:
        return f"from {their_folder}, a layer above {own_folder}"
    if their_level == own_level and own_area != their_area and (own_area, their_area) not in layers.allowed:
        return (f"from the area {their_area} of the same layer as {own_area} "
                f'(add "allow {own_area} {their_area}" to the layer list if it is needed)')
    return None


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir))
    listing = os.path.join(root, "tools", "layers.txt")
    with open(listing, encoding="utf-8") as f:
        layers = Layers(f.read(), listing)
    problems = check(root, layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer order of {os.path.relpath(listing, root)}:",
              " < ".join(layers.order))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
