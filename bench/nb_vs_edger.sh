#!/usr/bin/env bash
# quorvel-table's negative-binomial exact test (-dispersion D) against
# edgeR's exactTest(dispersion = D) on the same two libraries, in the same
# run: the realistic table of bench/lib.sh (1,000,000 items, counts about
# 50) and the deep one of bench/deep_table.py (means log-uniform from 0.1 to
# 10^7), with the column totals as sizes for both (edgeR: lib.size the
# column totals, norm.factors 1). Prints the wall times, their ratio, and
# how far the two tools' p-values and calls at q < 0.05 differ (the sizes
# differ a little, where edgeR moves both libraries to a common size).
# Figures, not a test. Needs Rscript with Debian's r-bioc-edger.
#
# Usage: bench/nb_vs_edger.sh [items] [dispersion] [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-1000000}
d=${2:-0.1}
threads=${3:-4}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
realistic=build-bench/table-$items.tsv
deep=build-bench/deep-$items.tsv
realistic_table "$items" "$realistic"
[ -f "$deep" ] || /usr/bin/python3 bench/deep_table.py "$items" > "$deep"
for table in "$realistic" "$deep"; do
  out=build-bench/nb-$(basename "$table" .tsv)
  start=$(date +%s.%N)
  build-bench/quorvel-table -threads "$threads" -dispersion "$d" -fdr 0.05 "$table" > "$out.quorvel" 2>/dev/null
  mid=$(date +%s.%N)
  Rscript -e '
    suppressMessages(library(edgeR))
    a <- commandArgs(TRUE)
    t <- read.delim(a[1])
    counts <- as.matrix(t[, 2:3])
    dge <- DGEList(counts = counts, group = factor(c(1, 2)))
    start <- proc.time()[["elapsed"]]
    p <- exactTest(dge, dispersion = as.numeric(a[2]))$table$PValue
    cat(sprintf("edgeR exactTest alone: %.2f s\n", proc.time()[["elapsed"]] - start), file = stderr())
    write.table(data.frame(p = p, q = p.adjust(p, "BH")), a[3], row.names = FALSE, col.names = FALSE)
  ' "$table" "$d" "$out.edger"
  end=$(date +%s.%N)
  /usr/bin/python3 - "$out.quorvel" "$out.edger" "$table" "$mid" "$start" "$end" <<'PY'
import sys
import numpy as np
q, e, table, mid, start, end = sys.argv[1], sys.argv[2], sys.argv[3], *map(float, sys.argv[4:])
rows = [l.split("\t") for l in open(q).read().splitlines()]
h = rows[0]
p = np.array([float(r[h.index("p_two_sided")]) for r in rows[1:]])
qv = np.array([float("nan") if r[h.index("q_value")] == "NA" else float(r[h.index("q_value")]) for r in rows[1:]])
ed = np.loadtxt(e)
ep, eq = ed[:, 0], ed[:, 1]
ok = (p > 0) & (ep > 0)
rel = np.abs(p[ok] - ep[ok]) / ep[ok]
cq, ce = qv <= 0.05, eq <= 0.05
print("%s: quorvel-table %.2f s, Rscript with edgeR %.2f s (ratio %.0f); p-values: median "
      "relative difference %.2g, 99th percentile %.2g, largest %.2g; calls at q < 0.05: "
      "quorvel %d, edgeR %d, in both %d" % (table, mid - start, end - mid, (end - mid) / (mid - start),
      np.median(rel), np.percentile(rel, 99), rel.max(), cq.sum(), ce.sum(), (cq & ce).sum()))
PY
done
