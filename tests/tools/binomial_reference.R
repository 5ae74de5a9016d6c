# The reference tails of tests/data/binomial_reference.inc: R's pbinom for
# the binomial test conditional on s = x + y, x' ~ Binomial(s, p) with p =
# n1 / (n1 + n2): P(x' >= x | s) = pbinom(x - 1, s, p, lower.tail = FALSE)
# and P(x' <= x | s) = P(y' >= y | s) = pbinom(y - 1, s, q, lower.tail =
# FALSE) with q = n2 / (n1 + n2) rounded on its own (as the library forms
# it, so that swapping the libraries swaps the tails; 1 - p rounded differs
# from it by an ulp, which moves a tail 30 standard deviations out at s =
# 2^31 by 1e-10). Printed with 17 significant digits
# as C++ rows {x, y, n1, n2, p_lower, p_upper}. Counts from 0 to 2^31 - 1,
# centre to far tails (down to about 1e-300). R (Debian's r-base) is used
# only as a black-box oracle; its pbinom is accurate to about 1e-14 there.
#
# Usage: Rscript tests/tools/binomial_reference.R > tests/data/binomial_reference.inc
sizes <- list(c(1, 1), c(3, 7), c(1000003, 999983), c(123456789, 987654321))
cat("// R", paste(R.version$major, R.version$minor, sep = "."), "pbinom: tests/tools/binomial_reference.R;\n")
cat("// {x, y, n1, n2, P(x' >= x | s), P(x' <= x | s)}.\n")
for (nn in sizes) {
  p <- nn[1] / (nn[1] + nn[2])
  q <- nn[2] / (nn[1] + nn[2])
  for (s in c(1, 7, 60, 999, 12345, 1e6, 3e7, 1e9, 2147483647)) {
    sd <- sqrt(s * p * (1 - p))
    for (z in c(-30, -8, -2, -0.3, 0, 0.4, 3, 9, 25)) {
      x <- round(s * p + z * sd) + 0  # never -0
      if (x < 0 || x > s) next
      lo <- pbinom(x - 1, s, p, lower.tail = FALSE)
      up <- pbinom(s - x - 1, s, q, lower.tail = FALSE)
      if (lo < 1e-300 || up < 1e-300) next
      cat(sprintf("    {%.0f, %.0f, %.0f, %.0f, %.17g, %.17g},\n", x, s - x, nn[1], nn[2], lo, up))
    }
  }
}
