#!/usr/bin/env bash
# The speed of the replicate groups: quorvel-table -groups's whole run
# (read, sizes, pseudo-counts, common and tagwise dispersions, exact test,
# q-values, write) against edgeR's estimateCommonDisp + estimateTagwiseDisp
# + exactTest on the same table in the same run (edgeR timed on the three
# calls alone, the table already read). 60,000 items x 6 libraries by
# default (negative binomial, dispersions log-normal around 0.1, 10%
# changed twofold). On one thread and on the default thread count (or the
# count given). With PEER=path/to/quorvel-table (an older build), that
# binary is timed too, interleaved with this one. Best of three runs each.
# Prints figures only.
#
# Usage: [PEER=old/quorvel-table] bench/groups_vs_edger.sh [items] [libraries per group] [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-60000}
m=${2:-3}
threads=${3:-}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
table=build-bench/groups-$items-$m.tsv
groups_table "$items" "$m" "$table"
g1=$(seq -s, -f 'a%g' 1 "$m")
g2=$(seq -s, -f 'b%g' 1 "$m")
echo "table: $table ($items items, $m vs $m libraries)"
tools=(build-bench/quorvel-table)
[ -n "${PEER:-}" ] && tools+=("$PEER")
for t in 1 "${threads:-default}"; do
  flag=(-threads "$t")
  [ "$t" = default ] && flag=()
  for tool in "${tools[@]}"; do
    q=$(best "$tool" "${flag[@]}" -groups "$g1" "$g2" "$table")
    c=$(best "$tool" "${flag[@]}" -groups "$g1" "$g2" -dispersion common "$table")
    printf '  %s, threads %s: tagwise %8.3f s, common %8.3f s (whole runs)\n' "$tool" "$t" "$q" "$c"
  done
done
Rscript -e '
  suppressMessages(library(edgeR)); a <- commandArgs(TRUE); m <- as.integer(a[2])
  t <- read.delim(a[1]); y <- as.matrix(t[, -1]); best <- Inf
  for (k in 1:3) { s <- proc.time()[["elapsed"]]
    d <- estimateTagwiseDisp(estimateCommonDisp(DGEList(y, group = rep(1:2, each = m)))); e <- exactTest(d)
    best <- min(best, proc.time()[["elapsed"]] - s) }
  cat(sprintf("  edgeR estimateCommonDisp + estimateTagwiseDisp + exactTest: %8.3f s\n", best))' "$table" "$m"
