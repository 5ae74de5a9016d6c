#!/usr/bin/env bash
# conda-build's script for r-quorvel: the R package from the same tree (its
# configure copies the library's sources in).
set -euxo pipefail
mkdir -p "$PREFIX/lib/R/library"
"${R:-R}" CMD INSTALL --no-test-load --library="$PREFIX/lib/R/library" "$SRC_DIR/r"
