# The reference table of tests/data/gamma_tails_reference.inc: R's
# pgamma(t, a, log.p = TRUE) for both tails (R's nmath, an independent
# implementation, accurate to a few units in the last place), printed with
# 17 significant digits, over shapes from 0.05 to 1e4 (the gamma half of
# the pseudo-counts sees shapes m / (1 + d m) up to 1 / d) and points from
# far below the mean to far above it.
#
# Usage: Rscript tests/tools/gamma_tails_reference.R > tests/data/gamma_tails_reference.inc
cat("// Rows {a, t, ln P(a, t), ln Q(a, t)} from R ", R.version$major, ".", R.version$minor,
    " pgamma(log.p = TRUE), 17 significant digits\n", sep = "")
for (a in c(0.05, 0.3, 1, 2.5, 9.7, 40, 300, 1e4)) {
  for (z in c(-30, -8, -3, -1, -0.2, 0, 0.2, 1, 3, 8, 30, 100)) {
    t <- a + z * sqrt(a)
    if (t <= 0) t <- a * 10^(z / 3)
    lo <- pgamma(t, a, log.p = TRUE)
    up <- pgamma(t, a, lower.tail = FALSE, log.p = TRUE)
    if (is.finite(lo) && is.finite(up) && lo > -700 && up > -700)
      cat(sprintf("{%.17g, %.17g, %.17g, %.17g},\n", a, t, lo, up))
  }
}
