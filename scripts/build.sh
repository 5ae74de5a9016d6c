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
# gzip input (zlib; ISA-L and libdeflate to read and write it fast), and the
# plots: cairo, found through pkg-config, and a font
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/isa-l/igzip_lib.h ] || need+=(libisal-dev)
[ -f /usr/include/libdeflate.h ] || need+=(libdeflate-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
if [ ${#need[@]} -gt 0 ]; then
  . scripts/install_packages.sh
  install_packages build.sh "${need[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
"$build/quorvel" -xvalue 10 -sig 0.05
