#!/usr/bin/python3
"""What took longest in a build directory, for the test script's output.

    slowest.py ninja DIR [N]   the N slowest outputs of DIR/.ninja_log (each output's last build)
    slowest.py ctest DIR [N]   the N slowest tests of DIR's last ctest run

Times are wall times: a step that ran beside others (or beside the tests of another build) took
longer than it would alone.
"""

import os
import sys


def ninja_entries(directory):
    times = {}
    with open(os.path.join(directory, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 4:
                # A later line for the same output is a later build of it.
                times[fields[3]] = (int(fields[1]) - int(fields[0])) / 1000
    return times


def ctest_entries(directory):
    times = {}
    name = None
    path = os.path.join(directory, "Testing", "Temporary", "LastTest.log")
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if " Testing: " in line:
                # A parameterised test also names its parameter after "  #".
                name = line.split(" Testing: ", 1)[1].split("  #", 1)[0].strip()
            elif line.startswith("Test time =") and name is not None:
                times[name] = float(line.split("=", 1)[1].split()[0])
                name = None
    return times


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("ninja", "ctest"):
        sys.exit(__doc__)
    kind, directory = argv[1], argv[2]
    count = int(argv[3]) if len(argv) == 4 else 8
    try:
        times = (ninja_entries if kind == "ninja" else ctest_entries)(directory)
    except OSError as error:
        print(f"   no {kind} times: {error}")
        return
    what = "build steps" if kind == "ninja" else "tests"
    print(f"   slowest of {len(times)} {what} (together {sum(times.values()):.0f} s):")
    for name, seconds in sorted(times.items(), key=lambda item: -item[1])[:count]:
        print(f"   {seconds:8.1f} s  {name}")


if __name__ == "__main__":
    main(sys.argv)
