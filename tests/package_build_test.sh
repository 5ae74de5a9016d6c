#!/usr/bin/env bash
# Two other ways of building quorvel, each in a temporary folder:
#  - the library shared (-DBUILD_SHARED_LIBS=ON): libquorvel.so with the SONAME
#    libquorvel.so.MAJOR, installed with its links, and the consumer project
#    built and run against it; the programs still statically linked;
#  - quorvel included by another project (add_subdirectory): its library is
#    there, its tests are not.
# Usage: package_build_test.sh SOURCE_DIR VERSION
set -euo pipefail
src=$1
version=$2
major=${version%%.*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package build test: $*" >&2; exit 1; }

cmake -S "$src" -B "$work/shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQUORVEL_TESTS=OFF \
  >/dev/null || fail "the shared build does not configure"
cmake --build "$work/shared" -j2 --target quorvel quorvel-bin >/dev/null || fail "the shared build does not build"
cmake --install "$work/shared" --prefix "$work/prefix" >/dev/null 2>&1 ||
  { cmake --build "$work/shared" -j2 >/dev/null && cmake --install "$work/shared" --prefix "$work/prefix" >/dev/null; } ||
  fail "the shared build does not install"
lib="$work/prefix/lib/libquorvel.so.$version"
[ -f "$lib" ] || fail "no lib/libquorvel.so.$version"
[ -L "$work/prefix/lib/libquorvel.so.$major" ] && [ -L "$work/prefix/lib/libquorvel.so" ] ||
  fail "the links libquorvel.so.$major and libquorvel.so are missing"
soname=$(objdump -p "$lib" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libquorvel.so.$major" ] || fail "SONAME is '$soname', not libquorvel.so.$major"
objdump -p "$work/prefix/bin/quorvel" | grep -q NEEDED && fail "quorvel is not statically linked in the shared build"
cmake -S "$src/tests/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null ||
  fail "the consumer does not configure against the shared library"
cmake --build "$work/consumer" >/dev/null || fail "the consumer does not build against the shared library"
objdump -p "$work/consumer/consumer" | grep -q "NEEDED *libquorvel.so.$major" ||
  fail "the consumer is not linked to libquorvel.so.$major"
got=$(LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer" | head -n 1)
# P(y <= 12 | 5) = 0.951874 and P(y >= 12 | 5) = 0.0717316 (expected_tails.py)
[ "$got" = "tails 0.951874 0.0717316 0" ] || fail "the shared consumer printed: $got"

mkdir -p "$work/parent"
cat > "$work/parent/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.16)
project(parent CXX)
add_subdirectory("$src" quorvel)
add_executable(consumer "$src/tests/consumer/main.cpp")
target_link_libraries(consumer PRIVATE quorvel::quorvel)
EOT
cmake -S "$work/parent" -B "$work/parent/build" >/dev/null || fail "a parent project does not configure"
[ ! -e "$work/parent/build/quorvel/tests" ] || fail "the tests are configured inside a parent project"
cmake --build "$work/parent/build" -j2 --target consumer >/dev/null || fail "a parent project's consumer does not build"
echo "package build test: ok"
