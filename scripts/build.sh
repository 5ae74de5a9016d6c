#!/usr/bin/env bash
# Builds quorvel and quorvel-table (Release) and runs an example, after
# installing the compiler, CMake and zlib where they are missing (Debian's
# packages; as root, or through sudo). The test suite's needs are
# scripts/test.sh's.
#
# Usage: scripts/build.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
# gzip input (plots want cairo too: libcairo2-dev, as scripts/test.sh installs)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
if [ ${#need[@]} -gt 0 ]; then
  . scripts/install_packages.sh
  install_packages build.sh "${need[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
"$build/quorvel" -xvalue 10 -sig 0.05
