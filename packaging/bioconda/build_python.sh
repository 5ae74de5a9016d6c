#!/usr/bin/env bash
# conda-build's script for quorvel-python: the module from the same tree,
# built by pip without fetching anything (the host environment has pybind11).
set -euxo pipefail
"$PYTHON" -m pip install --no-deps --no-build-isolation --no-index --ignore-installed -vv "$SRC_DIR"

