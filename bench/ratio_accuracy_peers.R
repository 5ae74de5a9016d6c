# R's pbeta (a peer, as a black box) on the points of bench/ratio_accuracy,
# given p as the one double float(n1) / float(n1 + n2) it takes: the worst
# relative error by table and region, in units of the double's epsilon, of
# P(y' <= y) = pbeta(p, x + 1, y + 1) and P(y' >= y) = pbeta(p, x + 1, y,
# lower.tail = FALSE) (1 for y = 0), against exact tails at that double p
# (tests/data/ratio_reference_*_double.inc: the function's own accuracy)
# and at the exact ratio (the error a user of it sees). Tails below the
# smallest normal double are left out.
#
# Usage: Rscript bench/ratio_accuracy_peers.R [tests/data]
args <- commandArgs(TRUE)
dir <- if (length(args) > 0) args[1] else "tests/data"
read_table <- function(file) {
  lines <- grep("^ *\\{", readLines(file), value = TRUE)
  f <- do.call(rbind, strsplit(gsub("^ *\\{|\\}, *$", "", lines), ", "))
  num <- function(i) as.numeric(sub("-INFINITY", "-Inf", f[, i]))
  data.frame(x = num(1), y = num(2), n1 = num(3), n2 = num(4), lower = num(5), upper = num(6),
             region = gsub('"', "", f[, 10]), stringsAsFactors = FALSE)
}
ulps <- function(got, want) ifelse(want >= 2.2250738585072014e-308, abs(got - want) / want / 2.220446049250313e-16, 0)
cat(sprintf("R %s pbeta at the double p, worst relative error in units of epsilon\n", getRversion()))
cat(sprintf("%-6s %-16s %12s %12s %12s %12s\n", "table", "region", "lower@fl(p)", "upper@fl(p)", "lower@exact", "upper@exact"))
for (t in c("tune", "check", "switches", "small")) {
  at_double <- read_table(file.path(dir, sprintf("ratio_reference_%s_double.inc", t)))
  exact <- read_table(file.path(dir, sprintf("ratio_reference_%s.inc", t)))
  p <- at_double$n1 / (at_double$n1 + at_double$n2)
  x <- at_double$x; y <- at_double$y
  lower <- pbeta(p, x + 1, y + 1)
  upper <- ifelse(y == 0, 1, pbeta(p, x + 1, pmax(y, 1), lower.tail = FALSE))
  e <- data.frame(region = at_double$region,
                  l = ulps(lower, at_double$lower), u = ulps(upper, at_double$upper),
                  le = ulps(lower, exact$lower), ue = ulps(upper, exact$upper))
  for (r in sort(unique(e$region))) {
    s <- e[e$region == r, ]
    cat(sprintf("%-6s %-16s %12.1f %12.1f %12.1f %12.1f\n", if (t == "switches") "switch" else t, r,
                max(s$l), max(s$u), max(s$le), max(s$ue)))
  }
}
