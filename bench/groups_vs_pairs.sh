#!/usr/bin/env bash
# The replicate groups' cost beside the two-library table: quorvel-table
# -groups G1 G2 -dispersion common (read, sizes, pseudo-counts, common
# dispersion, test, write) against -columns A,B (the two-library table) on
# the same file of 1,000,000 items x 6 libraries (the table of
# groups_vs_edger.sh at that size), each the whole run, best of three, in
# the same run, on one thread and on the default thread count (or the
# count given). With PEER=path/to/quorvel-table (an older build), that
# binary is timed too, interleaved. Prints figures only.
#
# Usage: [PEER=old/quorvel-table] bench/groups_vs_pairs.sh [items] [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-1000000}
threads=${2:-}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
table=build-bench/groups-$items-3.tsv
groups_table "$items" 3 "$table"
echo "table: $table ($items items, 3 vs 3 libraries)"
tools=(build-bench/quorvel-table)
[ -n "${PEER:-}" ] && tools+=("$PEER")
for t in 1 "${threads:-default}"; do
  flag=(-threads "$t")
  [ "$t" = default ] && flag=()
  for tool in "${tools[@]}"; do
    g=$(best "$tool" "${flag[@]}" -groups a1,a2,a3 b1,b2,b3 -dispersion common "$table")
    p=$(best "$tool" "${flag[@]}" -columns a1,b1 "$table")
    printf '  %s, threads %s: -groups -dispersion common %8.3f s, -columns a1,b1 %8.3f s: %.1f times\n' \
      "$tool" "$t" "$g" "$p" "$(awk -v a="$g" -v b="$p" 'BEGIN { print a / b }')"
  done
done
