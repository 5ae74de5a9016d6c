# R's pbeta on the points of bench/tail_benchmark.sh, as the library's
# peer: worst relative error per decade of max(x, y) against the exact
# tails of a reference file (tests/tools/tail_reference.py rows), and
# nanoseconds per item (processor time, best of five runs of 200,000) for
# both tails per magnitude on the items that bench/tail_speed wrote. pbeta gets p itself for both tails (the upper
# tail as lower.tail = FALSE), so that it too works at the exact ratio.
#
# Usage: Rscript bench/tail_vs_r.R accuracy REFERENCE | speed ITEMS
args <- commandArgs(TRUE)
if (args[1] == "accuracy") {
  lines <- grep("^ *\\{", readLines(args[2]), value = TRUE)
  f <- do.call(rbind, strsplit(gsub("[{}, ]+", " ", trimws(lines)), " +"))
  f <- f[, f[1, ] != ""]
  num <- function(i) as.numeric(sub("-INFINITY", "-Inf", f[, i]))
  x <- num(1); y <- num(2); n1 <- num(3); n2 <- num(4); lower <- num(5); upper <- num(6)
  p <- n1 / (n1 + n2)
  got_lower <- pbeta(p, x + 1, y + 1)
  got_upper <- ifelse(y == 0, 1, pbeta(p, x + 1, pmax(y, 1), lower.tail = FALSE))
  rel <- function(g, w) ifelse(w >= 2.2250738585072014e-308, abs(g - w) / w, 0)
  err <- pmax(rel(got_lower, lower), rel(got_upper, upper))
  decade <- floor(log10(pmax(pmax(x, y), 1)))
  for (d in sort(unique(decade)))
    cat(sprintf("%d %.3g\n", d, max(err[decade == d])))
} else {
  d <- read.table(args[2])
  for (e in sort(unique(d$V1))) for (w in 0:1) {
    s <- d[d$V1 == e & d$V2 == w, ]
    x <- s$V3; y <- s$V4; p <- s$V5[1]
    reps <- max(1, ceiling(200000 / nrow(s)))
    best <- Inf
    # processor time (as bench/tail_speed measures), best of five
    cpu <- function() { t <- proc.time(); t[["user.self"]] + t[["sys.self"]] }
    for (run in 1:5) {
      t0 <- cpu()
      for (r in 1:reps) {
        lo <- pbeta(p, x + 1, y + 1)
        up <- pbeta(p, x + 1, pmax(y, 1), lower.tail = FALSE)
      }
      best <- min(best, cpu() - t0)
    }
    cat(sprintf("%d %d %.0f\n", e, w, best / (reps * nrow(s)) * 1e9))
  }
}
