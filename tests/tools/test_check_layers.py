"""The layer check on small source trees: which includes it refuses and which it lets through."""
import os
import subprocess
import sys

import pytest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools", "check_layers.py")

LAYERS = """\
core/base
core/models
core/session
python/framework
python
"""

# Every tree has these headers to include; each case adds one file with one include.
HEADERS = ["core/base/a.hpp", "core/models/stock/s.hpp", "core/models/futopt/f.hpp", "core/session/c.hpp",
           "python/framework/p.hpp"]


def run(tmp_path, file, include, extra_layers=""):
    for rel in HEADERS:
        (tmp_path / rel).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / rel).write_text("#pragma once\n")
    (tmp_path / "tools").mkdir()
    (tmp_path / "tools" / "layers.txt").write_text(LAYERS + extra_layers)
    (tmp_path / file).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / file).write_text(f'#pragma once\n#include <vector>\n#include "{include}"\n')
    done = subprocess.run([sys.executable, SCRIPT, str(tmp_path)], capture_output=True, text=True)
    return done.returncode, done.stdout


@pytest.mark.parametrize(
    "file, include, extra_layers, refused",
    [
        ("core/session/x.hpp", "models/stock/s.hpp", "", False),  # down
        ("core/base/x.hpp", "base/a.hpp", "", False),  # own folder
        ("core/models/stock/x.hpp", "models/stock/s.hpp", "", False),  # own area
        ("python/module.cpp", "session/c.hpp", "", False),  # Python over the core
        ("python/module.cpp", "framework/p.hpp", "", False),
        ("core/base/x.hpp", "gtest/gtest.h", "", False),  # not a layer's header
        ("core/models/stock/x.hpp", "session/c.hpp", "", True),  # up
        ("core/base/x.hpp", "models/stock/s.hpp", "", True),
        ("core/models/stock/x.hpp", "models/futopt/f.hpp", "", True),  # another area
        ("core/models/stock/x.hpp", "models/futopt/f.hpp", "allow core/models/stock core/models/futopt\n", False),
        ("core/models/futopt/x.hpp", "models/stock/s.hpp", "allow core/models/stock core/models/futopt\n", True),
        ("core/extra/x.hpp", "base/a.hpp", "", True),  # a folder the list does not name
    ],
)
def test_includes(tmp_path, file, include, extra_layers, refused):
    code, out = run(tmp_path, file, include, extra_layers)
    assert (code, bool(out)) == ((1, True) if refused else (0, False)), out


def test_refusal_names_the_file_line_and_layers(tmp_path):
    code, out = run(tmp_path, "core/models/stock/x.hpp", "session/c.hpp")
    assert code == 1
    assert 'core/models/stock/x.hpp:3: includes "session/c.hpp", from core/session, a layer above core/models' in out
