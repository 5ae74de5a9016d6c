#!/usr/bin/env bash
# The whole quorvel-table run (reading, tails, q-values, writing) on 8
# threads against R's vectorised pbeta computing the two tails alone (no
# I/O: the table is read before the clock starts), on the same table of
# 1,000,000 items with counts around 50 (bench/table_benchmark.sh's), on
# the deep table of bench/deep_table.py, and on one whose means are
# log-uniform from 0.1 to 10^4 with fold changes spread (deep_table.py
# 3 4 1.5). Best of three runs each. Skips R when Rscript is absent.
#
# Usage: bench/table_vs_r.sh [items]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-1000000}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
common=build-bench/table-$items.tsv
deep=build-bench/deep-$items.tsv
spread=build-bench/spread-$items.tsv
realistic_table "$items" "$common"
[ -f "$deep" ] || python3 bench/deep_table.py "$items" > "$deep"
# means log-uniform from 0.1 to 10^4, log2 fold changes spread with sd 1.5
[ -f "$spread" ] || python3 bench/deep_table.py "$items" 3 4 1.5 > "$spread"


for table in "$common" "$deep" "$spread"; do
  echo "table: $table"
  q=$(best build-bench/quorvel-table -threads 8 "$table")
  printf '  quorvel-table, 8 threads, whole run: %8.3f s\n' "$q"
  qs=$(best build-bench/quorvel-table -threads 8 -sig 0.01 "$table")
  printf '  the same with -sig 0.01:             %8.3f s  (%.1f times the run without)\n' \
    "$qs" "$(awk "BEGIN { print $qs / $q }")"
  if command -v Rscript >/dev/null; then
    r=$(Rscript -e '
      t <- read.delim(commandArgs(TRUE)[1], colClasses = c("character", "numeric", "numeric"))
      x <- t[[2]]; y <- t[[3]]; n1 <- sum(x); n2 <- sum(y); p <- n1 / (n1 + n2)
      best <- Inf
      for (run in 1:3) {
        s <- proc.time()[["elapsed"]]
        lower <- pbeta(p, x + 1, y + 1)
        upper <- ifelse(y == 0, 1, pbeta(1 - p, pmax(y, 1), x + 1))
        best <- min(best, proc.time()[["elapsed"]] - s)
      }
      cat(best)' "$table")
    printf '  R pbeta, the two tails alone:        %8.3f s  (quorvel-table %.1f times faster)\n' \
      "$r" "$(awk "BEGIN { print $r / $q }")"
  else
    echo "  (Rscript not found: R skipped)"
  fi
done
