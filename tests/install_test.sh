#!/usr/bin/env bash
# cmake --install puts both executables, both man pages, the library, its
# headers and its CMake package under the prefix; each page renders with
# man -l without a warning, the installed programs run, and a project of
# someone else's (tests/consumer) finds the library with find_package and
# gets the right numbers from it. With PYTHON (a build with the Python
# module), every file installed is under the prefix, the module among them
# under lib/python3.X, and it imports from there.
# Usage: install_test.sh BUILD_DIR [LINK_FLAGS for the consumer] [PYTHON]
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/quorvel bin/quorvel-table; do
  [ -x "$prefix/$f" ] || fail "missing $f"
done
for page in quorvel quorvel-table; do
  file="$prefix/share/man/man1/$page.1"
  [ -f "$file" ] || fail "missing share/man/man1/$page.1"
  err=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man -l $page.1 failed: $err"
  [ -z "$err" ] || fail "$page.1: $err"
done
if [ -n "${3:-}" ]; then
  manifest="$1/install_manifest.txt"
  outside=$(grep -v "^$prefix/" "$manifest" || true)
  [ -z "$outside" ] || fail "installed outside the prefix: $outside"
  init=$(grep '/quorvel/__init__.py$' "$manifest") || fail "the Python module is not installed"
  packages=${init%/quorvel/__init__.py}
  case ${packages#"$prefix"/} in
    lib/python3*/site-packages | lib/python3*/dist-packages) ;;
    *) fail "the Python module is in $packages, not under lib/python3.X" ;;
  esac
  # 0.951874 0.0717316: P(y <= 12 | 5), P(y >= 12 | 5) at equal sizes (expected_tails.py)
  out=$(cd "$prefix" && PYTHONPATH="$packages" "$3" -c \
    'import quorvel; print(quorvel.__file__); print("%g %g" % quorvel.tails(5, 12, 1, 1))')
  [ "$out" = "$(printf '%s\n' "$init" "0.951874 0.0717316")" ] ||
    fail "the installed module printed: $out"
fi
out=$("$prefix/bin/quorvel" -xvalue 10 -sig 0.05 2>/dev/null)
[ "$out" = "10 2--22" ] || fail "installed quorvel printed '$out'"
out=$(printf 'a\t10\t2\n' | "$prefix/bin/quorvel-table" -diff 1 1 2>/dev/null | tail -n 1)
[ "$out" = "$(printf 'a\t10\t2\t0.0112305\t0.996826\t0.0224609\t0.0224609\t-2.32193\t22.0925\t-1.648572121')" ] ||
  fail "installed quorvel-table printed '$out'"
consumer=$(mktemp -d)
trap 'rm -rf "$prefix" "$consumer"' EXIT
cmake -S "$(dirname "$0")/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_EXE_LINKER_FLAGS="${2:-}" >/dev/null ||
  fail "the consumer project does not configure against the installed package"
cmake --build "$consumer" >/dev/null || fail "the consumer project does not build"
# 0.951874 and P(y' >= 12 | 5) = 0.0717316 (expected_tails.py), the interval
# 2--22 of x = 10, the q-values of the table worked by hand in
# quorvel_table_test.cpp (x = y = 0 left out: NaN), the refusal of an empty library
want=$(printf '%s\n' "tails 0.951874 0.0717316 0" "interval 2 22 0" "table 0 nan 0.09375 0.09375 0.25" \
  "library sizes n1 = 0, n2 = 1 (given): library 1 is empty")
got=$("$consumer/consumer")
[ "$got" = "$want" ] || fail "the consumer printed: $got"
# The same program built with pkg-config's flags alone (no CMake).
if command -v pkg-config >/dev/null; then
  pc="$prefix/lib/pkgconfig/quorvel.pc"
  [ -f "$pc" ] || fail "missing lib/pkgconfig/quorvel.pc"
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --static --cflags --libs quorvel) ||
    fail "pkg-config does not read quorvel.pc"
  # shellcheck disable=SC2086
  ${CXX:-c++} -std=c++17 "$(dirname "$0")/consumer/main.cpp" -o "$consumer/pc-consumer" $flags ${2:-} ||
    fail "the consumer does not build with pkg-config's flags: $flags"
  [ "$("$consumer/pc-consumer")" = "$want" ] || fail "the pkg-config consumer printed: $("$consumer/pc-consumer")"
  pc_version=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion quorvel)
  [ "$pc_version" = "${QUORVEL_VERSION:?the project version}" ] ||
    fail "quorvel.pc states version $pc_version, the project $QUORVEL_VERSION"
fi
[ -f "$prefix/share/doc/quorvel/LICENSE" ] || fail "missing share/doc/quorvel/LICENSE"
echo "install test: ok"
