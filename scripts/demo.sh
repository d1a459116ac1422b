#!/usr/bin/env bash
# Installs what is missing, builds the module into build/ and runs examples/demo.py with it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$QEV_ROOT"

qev_ensure_packages
qev_configure build
cmake --build build --target _dorvi_qev -j "$(qev_jobs)"
PYTHONPATH="$QEV_ROOT/build/python${PYTHONPATH:+:$PYTHONPATH}" "$QEV_PYTHON" examples/demo.py
