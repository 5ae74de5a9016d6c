#!/usr/bin/env bash
# Items per second of quorvel-table on a generated table of 1,000,000 items
# with counts around 50 (I/O included: the whole run, output to /dev/null),
# for 1 thread and for 8, with and without -sig 0.01.
#
# Usage: bench/table_benchmark.sh [items]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-1000000}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
table=build-bench/table-$items.tsv
realistic_table "$items" "$table"
echo "cores: $(nproc); table: $items items"
printf '%-10s %-10s %10s %16s\n' threads options seconds items/second
for sig in "" "-sig 0.01"; do
  for threads in 1 8; do
    best=
    for run in 1 2 3; do
      start=$(date +%s.%N)
      # shellcheck disable=SC2086
      build-bench/quorvel-table -threads "$threads" $sig "$table" >/dev/null 2>&1
      end=$(date +%s.%N)
      t=$(awk "BEGIN { print $end - $start }")
      best=$(awk -v a="${best:-$t}" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
    done
    printf '%-10s %-10s %10.3f %16.0f\n' "$threads" "${sig:-none}" "$best" \
      "$(awk "BEGIN { print $items / $best }")"
  done
done
