#!/usr/bin/env bash
# Whole-process instruction counts of typical quorvel runs, counted by
# valgrind's callgrind from process start (stable on a noisy machine).
# Prints our counts beside those of a plain C program doing the same work
# (reference counts measured once on this kind of machine), and the ratios.
#
# Usage: bench/startup.sh [path/to/quorvel]   (default: builds build-bench/)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-}
if [ -z "$bin" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
  cmake --build build-bench --target quorvel-bin >/dev/null
  bin=build-bench/quorvel
fi
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
printf '%-28s %12s %14s %8s %13s %8s\n' "command" "quorvel" "plain C (dyn)" "ratio" "plain C (st)" "ratio"
while read -r dyn st args; do
  # shellcheck disable=SC2086
  n=$(count $args)
  printf '%-28s %12d %14d %8.2f %13d %8.2f\n' "$args" "$n" "$dyn" \
    "$(awk "BEGIN{print $n/$dyn}")" "$st" "$(awk "BEGIN{print $n/$st}")"
done <<'LIST'
236000 119000 -xvalue 10 -sig 0.05
165000 50000 -xvalue 5 -yvalue 12
LIST
