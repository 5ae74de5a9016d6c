#!/usr/bin/env bash
# cmake --install puts both executables and both man pages under the prefix;
# each page renders with man -l without a warning, and the installed
# programs run.
# Usage: install_test.sh BUILD_DIR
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
out=$("$prefix/bin/quorvel" -xvalue 10 -sig 0.05 2>/dev/null)
[ "$out" = "10 2--22" ] || fail "installed quorvel printed '$out'"
out=$(printf 'a\t10\t2\n' | "$prefix/bin/quorvel-table" -diff 1 1 2>/dev/null | tail -n 1)
[ "$out" = "$(printf 'a\t10\t2\t0.0112305\t0.996826\t0.0224609\t0.0224609')" ] ||
  fail "installed quorvel-table printed '$out'"
echo "install test: ok"
