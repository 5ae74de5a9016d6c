# The reference p-values of tests/data/edger_exact_test.inc: edgeR's
# exactTest(dispersion = D, rejection.region = "doubletail") on two
# libraries of equal size (one sample per group, lib.size 10^6 each, so
# that its pseudo-counts are the counts themselves), for pairs (x, y) with
# x + y <= 900, where edgeR sums the beta-binomial (conditional negative
# binomial) probabilities exactly. Printed with 17 significant digits as
# C++ rows {x, y, D, p}. edgeR (Debian's r-bioc-edger) is used only as a
# black-box oracle.
#
# Usage: Rscript tests/tools/edger_exact_test.R > tests/data/edger_exact_test.inc
suppressMessages(library(edgeR))
set.seed(26)
pairs <- rbind(
  expand.grid(x = 0:12, y = 0:12),
  data.frame(x = sample(0:450, 300, TRUE), y = sample(0:450, 300, TRUE)),
  data.frame(x = c(900, 0, 450, 600, 899, 1, 800, 30), y = c(0, 900, 450, 300, 1, 899, 100, 870))
)
pairs <- pairs[pairs$x + pairs$y <= 900, ]
cat("// edgeR", as.character(packageVersion("edgeR")), "exactTest(dispersion = D, rejection.region =\n")
cat("// \"doubletail\"), equal library sizes: tests/tools/edger_exact_test.R; {x, y, D, p}.\n")
for (d in c(1e-4, 0.01, 0.1, 0.4, 1)) {
  counts <- as.matrix(pairs)
  dge <- DGEList(counts = counts, lib.size = c(1e6, 1e6), group = factor(c(1, 2)))
  res <- exactTest(dge, dispersion = d, rejection.region = "doubletail")
  p <- res$table$PValue
  for (i in seq_len(nrow(pairs)))
    cat(sprintf("    {%d, %d, %s, %.17g},\n", pairs$x[i], pairs$y[i], format(d, digits = 17), p[i]))
}
