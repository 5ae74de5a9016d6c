#!/usr/bin/env bash
# How many printed values of quorvel-table change between an older build
# and this tree, on the benchmark tables of 1,000,000 items: the realistic
# one of bench/lib.sh (counts about 50) and the deep one of
# bench/deep_table.py (means log-uniform from 0.1 to 10^7), both with
# -sig 0.01. Counts the rows whose p_lower, p_upper, two-sided p-value,
# q-value, bounds or call differ as printed, and checks that -classic is
# byte for byte the older build's -classic.
#
# Usage: bench/changed_rows.sh OLD_REVISION [items]
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/changed_rows.sh OLD_REVISION [items]}
items=${2:-1000000}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
src=build-bench/old-$old
if [ ! -x "$src/build/quorvel-table" ]; then
  rm -rf "$src" && mkdir -p "$src"
  git archive "$old" | tar -x -C "$src"
  cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
  cmake --build "$src/build" --target quorvel-table -j4 >/dev/null
fi
common=build-bench/table-$items.tsv
deep=build-bench/deep-$items.tsv
realistic_table "$items" "$common"
[ -f "$deep" ] || /usr/bin/python3 bench/deep_table.py "$items" > "$deep"
for table in "$common" "$deep"; do
  echo "table: $table"
  "$src/build/quorvel-table" -threads 4 -sig 0.01 "$table" > build-bench/old.tsv 2>/dev/null || true
  build-bench/quorvel-table -threads 4 -sig 0.01 "$table" > build-bench/new.tsv 2>/dev/null || true
  # Columns by name, so that columns the older build lacks do not count.
  awk -F'\t' 'NR == FNR { if (FNR == 1) for (i = 1; i <= NF; i++) o[$i] = i; else old[FNR] = $0; next }
    FNR == 1 { for (i = 1; i <= NF; i++) n[$i] = i; next }
    { split(old[FNR], a, "\t");
      rows++
      for (c in o) if (c in n && c != "id" && a[o[c]] != $n[c]) { diff[c]++; any[FNR] = 1 }
    }
    END { printf "  rows %d, rows with any change %d\n", rows, length(any);
          for (c in diff) printf "  %-14s %8d changed\n", c, diff[c] }' \
    build-bench/old.tsv build-bench/new.tsv
  "$src/build/quorvel-table" -classic -threads 4 -sig 0.01 "$table" > build-bench/old.tsv 2>/dev/null || true
  build-bench/quorvel-table -classic -threads 4 -sig 0.01 "$table" > build-bench/new.tsv 2>/dev/null || true
  if cmp -s build-bench/old.tsv build-bench/new.tsv; then
    echo "  -classic: the same bytes"
  else
    echo "  -classic: DIFFERENT"
  fi
done
