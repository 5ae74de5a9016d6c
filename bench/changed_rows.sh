#!/usr/bin/env bash
# How many printed values of quorvel-table change, on the benchmark tables
# of 1,000,000 items: the realistic one of bench/lib.sh (counts about 50)
# and the deep one of bench/deep_table.py (means log-uniform from 0.1 to
# 10^7), both with -sig 0.01:
#  - this tree's tails against its -classic ones (quorvel's formula): the
#    rows whose p_lower, p_upper, two-sided p-value, q-value, bounds or
#    call differ as printed, per column, and the rows with any p-value or
#    any call changed;
#  - this tree's against an older build's (OLD_REVISION), likewise;
#  - -classic byte for byte the older build's -classic;
#  - -classic against the quorvel command itself on SAMPLE rows of the
#    realistic table (p_lower its first line for y, p_upper its second for
#    y - 1, the bounds its interval; the deep table's sizes do not fit
#    quorvel's 32-bit -diff).
#
# Usage: bench/changed_rows.sh OLD_REVISION [items] [sample]
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/changed_rows.sh OLD_REVISION [items] [sample]}
items=${2:-1000000}
sample=${3:-300}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
cmake --build build-bench --target quorvel-bin >/dev/null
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

# compare OLD NEW: the changed rows per column, by column name, so that
# columns the older build lacks do not count.
compare() {
  awk -F'\t' 'NR == FNR { if (FNR == 1) for (i = 1; i <= NF; i++) o[$i] = i; else old[FNR] = $0; next }
    FNR == 1 { for (i = 1; i <= NF; i++) n[$i] = i; next }
    { split(old[FNR], a, "\t");
      rows++
      for (c in o) if (c in n && c != "id" && a[o[c]] != $n[c]) {
        diff[c]++; any[FNR] = 1
        # NA before: the older evaluation failed (no convergence) there.
        if (a[o[c]] == "NA") filled[c]++
        if (c ~ /^p_/) { pv[FNR] = 1; if (a[o[c]] == "NA") pv_na[FNR] = 1 }
        if (c == "change") { calls++; if (a[o[c]] == "NA") calls_na++ }
      }
    }
    END { printf "    rows %d, with any change %d, with a p-value changed %d (%d of them NA before),",
                 rows, length(any), length(pv), length(pv_na);
          printf " calls changed %d (%d of them NA before)\n", calls, calls_na;
          for (c in diff) printf "    %-14s %8d changed, %8d of them NA before\n", c, diff[c], filled[c] }' "$1" "$2"
}

for table in "$common" "$deep"; do
  echo "table: $table"
  build-bench/quorvel-table -threads 4 -sig 0.01 "$table" > build-bench/new.tsv 2>/dev/null || true
  build-bench/quorvel-table -classic -threads 4 -sig 0.01 "$table" > build-bench/new-classic.tsv 2>/dev/null || true
  "$src/build/quorvel-table" -threads 4 -sig 0.01 "$table" > build-bench/old.tsv 2>/dev/null || true
  "$src/build/quorvel-table" -classic -threads 4 -sig 0.01 "$table" > build-bench/old-classic.tsv 2>/dev/null || true
  echo "  this tree against its -classic:"
  compare build-bench/new-classic.tsv build-bench/new.tsv
  echo "  this tree against $old:"
  compare build-bench/old.tsv build-bench/new.tsv
  if cmp -s build-bench/old-classic.tsv build-bench/new-classic.tsv; then
    echo "  -classic: the same bytes as $old's -classic"
  else
    echo "  -classic: DIFFERENT from $old's -classic; on the columns both have:"
    compare build-bench/old-classic.tsv build-bench/new-classic.tsv
  fi
  if [ "$table" = "$common" ]; then
    sizes=$(build-bench/quorvel-table -threads 4 "$table" 2>&1 >/dev/null |
            sed -n 's/.*library sizes n1 = \([0-9]*\), n2 = \([0-9]*\).*/\1 \2/p')
    read -r n1 n2 <<< "$sizes"
    # Every items/sample-th row: the table's fields against quorvel's lines.
    awk -F'\t' -v step=$((items / sample)) 'FNR > 1 && (FNR - 2) % step == 0 { print $2, $3, $4, $5, $8, $9 }' \
      build-bench/new-classic.tsv > build-bench/sample.txt
    mismatches=0 checked=0
    while read -r x y lo up lb ub; do
      q=$(build-bench/quorvel -xvalue "$x" -yvalue "$y" -diff "$n1" "$n2")
      ql=$(printf '%s\n' "$q" | sed -n '1s/.*= \(.*\) $/\1/p')
      if [ "$y" -gt 0 ]; then
        qu=$(build-bench/quorvel -xvalue "$x" -yvalue $((y - 1)) -diff "$n1" "$n2" | sed -n '2s/.*= \(.*\) $/\1/p')
      else
        qu=1
      fi
      qi=$(build-bench/quorvel -xvalue "$x" -sig 0.01 -diff "$n1" "$n2" 2>/dev/null | tail -1)
      want="$x ${lb/NA/*}--$ub"
      checked=$((checked + 1))
      if [ "$ql" != "$lo" ] || [ "$qu" != "$up" ] || [ "$qi" != "$want" ]; then
        mismatches=$((mismatches + 1))
        echo "    row x=$x y=$y: table $lo $up $want, quorvel $ql $qu $qi"
      fi
    done < build-bench/sample.txt
    echo "  -classic against quorvel (n1 = $n1, n2 = $n2): $checked rows, $mismatches differ"
  fi
done
