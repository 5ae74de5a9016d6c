#!/usr/bin/env bash
# conda-build's script for the quorvel package: the two programs, their man
# pages, the C++ library with its headers, CMake package and pkg-config file.
# conda-build sets SRC_DIR, PREFIX, CPU_COUNT and CXX (the compiler package's).
set -euxo pipefail
cmake -S "$SRC_DIR" -B "$SRC_DIR/build-conda" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DQUORVEL_TESTS=OFF -DQUORVEL_STATIC=OFF
cmake --build "$SRC_DIR/build-conda" -j"${CPU_COUNT:-2}"
cmake --install "$SRC_DIR/build-conda"
