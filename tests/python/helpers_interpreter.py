"""What the interpreter itself writes or does, by version, where a test must tell it from what the
module does: the same module runs on every CPython from 3.11 on, and the tests run on each."""

import re
import sys
import textwrap


def for_this_version(table):
    """The entry of `table` ({(major, minor): value}) for the newest version not after this one."""
    return table[max(version for version in table if version <= sys.version_info[:2])]


# At a fork of a process with several threads (an SDK always has some) the interpreter warns from
# 3.12 on, once per line that forks: a DeprecationWarning that names the line. 3.12 keeps no source
# of a -c program and writes the warning alone; 3.13 also quotes the line, as for a file.
#   version: (warns, quotes the line)
FORK_WARNING = for_this_version({(3, 11): (False, False), (3, 12): (True, False), (3, 13): (True, True)})

# Whether the interpreter's end, before the exit functions, waits for a thread that imported
# threading first (threading takes it for its main thread): 3.11 and 3.12 wait until an interrupt
# ends the wait, and report that interrupt; 3.13 waits only for the non-daemon threads that
# threading itself started.
WAITS_FOR_THREADING_IMPORTER = for_this_version({(3, 11): True, (3, 13): False})

_FORK_WARNING_LINE = re.compile(r"<string>:(\d+): DeprecationWarning: This process \(pid=\d+\) is "
                                r"multi-threaded, use of fork\(\) may lead to deadlocks in the child\.")


def forks_warned(*lines):
    """The lines of a program that fork_warnings_apart finds warned of on this version."""
    return list(lines) if FORK_WARNING[0] else []


def fork_warnings_apart(stderr, program):
    """(standard error less the interpreter's warnings of a fork with threads, the lines of the -c
    `program` those warnings name): only what this version writes, word for word, is taken out;
    anything else stays in the text, a warning that this version would not write included."""
    warns, quotes = FORK_WARNING
    source = textwrap.dedent(program).splitlines()
    lines = stderr.splitlines(keepends=True)
    rest, named = [], []
    i = 0
    while i < len(lines):
        match = _FORK_WARNING_LINE.fullmatch(lines[i].rstrip("\n")) if warns else None
        number = int(match[1]) if match else 0
        line = source[number - 1].strip() if 0 < number <= len(source) else None
        if line is not None and (not quotes or lines[i + 1:i + 2] == [f"  {line}\n"]):
            named.append(line)
            i += 2 if quotes else 1
        else:
            rest.append(lines[i])
            i += 1
    return "".join(rest), named


# Sub-interpreters: 3.11 and 3.12 make them with _xxsubinterpreters, 3.13 with _interpreters.
# run_in_new_interpreter(code, isolated): in one with an interpreter lock of its own, or sharing the
# main one's. From 3.12 an isolated one may refuse a module of single-phase initialisation itself,
# in its own words, before the module's initialiser can (REFUSES_SINGLE_PHASE_WHEN_ISOLATED).
SUBINTERPRETERS = textwrap.dedent("""
    try:
        import _interpreters as _subinterpreters
        def _new_interpreter(isolated):
            return _subinterpreters.create("isolated" if isolated else "legacy")
    except ImportError:
        import _xxsubinterpreters as _subinterpreters
        def _new_interpreter(isolated):
            return _subinterpreters.create(isolated=isolated)
    def run_in_new_interpreter(code, isolated):
        interpreter = _new_interpreter(isolated)
        _subinterpreters.run_string(interpreter, code)
        _subinterpreters.destroy(interpreter)
""")
REFUSES_SINGLE_PHASE_WHEN_ISOLATED = for_this_version({(3, 11): False, (3, 12): True})
