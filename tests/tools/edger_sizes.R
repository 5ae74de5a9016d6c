# The reference effective library sizes of tests/data/normalisation:
# count tables drawn here (fixed seeds), and for each edgeR's
# calcNormFactors(method = "TMM") and (method = "upperquartile") times the
# column totals, lib.size * norm.factors, printed with 17 significant
# digits. edgeR (Debian's r-bioc-edger) serves only as an oracle: the
# program's normalisation is written from Robinson and Oshlack (2010).
#
# Usage: Rscript tests/tools/edger_sizes.R tests/data/normalisation
suppressMessages(library(edgeR))
dir <- commandArgs(trailingOnly = TRUE)[1]

draw <- function(n, mean_log, size, shift, de, seed) {
  set.seed(seed)
  mu <- exp(rnorm(n, mean_log, 2))
  fold <- rep(1, n)
  changed <- sample(n, round(de * n))
  fold[changed] <- exp(rnorm(length(changed), 0, 1.5))
  x <- rnbinom(n, mu = mu, size = size)
  y <- rnbinom(n, mu = mu * fold * shift, size = size)
  cbind(x, y)
}

cases <- list(
  realistic = draw(3000, 3, 10, 1.6, 0.2, 1),       # deep, 20% changed, library 2 1.6x
  shallow = draw(2000, 0, 5, 0.7, 0.1, 2),          # small counts: many ties and zeros
  one_sided = draw(1500, 4, 20, 1, 0.3, 3),         # no shift, many changes
  small = matrix(c(5, 12, 10, 2, 0, 0, 100, 140, 7, 9, 30, 41, 1, 0, 55, 60, 3, 8, 20, 20),
                 ncol = 2, byrow = TRUE)
)
# small counts of many ties, where the reference library matters (items of
# equal M in exact arithmetic are ordered by their last bits)
for (seed in 1:8) {
  set.seed(seed)
  n <- sample(c(50, 200, 1000), 1)
  mu <- exp(rnorm(n, runif(1, -1, 1.5), 1.5))
  x <- rnbinom(n, mu = mu, size = 3)
  cases[[paste0("ties_", seed)]] <- cbind(x, rnbinom(n, mu = mu * runif(1, 0.5, 2), size = 3))
}
# every item in the same proportion: no M beyond 1e-6, factor 1
cases$proportional <- cbind(c(1, 2, 3, 40, 500), c(3, 6, 9, 120, 1500))

ref <- file.path(dir, "edger_sizes.tsv")
cat("# name\tmethod\tsize1\tsize2 (edgeR ", as.character(packageVersion("edgeR")),
    " calcNormFactors: lib.size * norm.factors)\n", file = ref, sep = "")
for (name in names(cases)) {
  counts <- cases[[name]]
  write.table(data.frame(id = paste0("g", seq_len(nrow(counts))), x = counts[, 1], y = counts[, 2]),
              file.path(dir, paste0(name, ".tsv")), sep = "\t", quote = FALSE, row.names = FALSE)
  for (method in c("TMM", "upperquartile")) {
    f <- calcNormFactors(counts, method = method)
    s <- colSums(counts) * f
    cat(name, "\t", tolower(method), "\t", sprintf("%.17g", s[1]), "\t", sprintf("%.17g", s[2]),
        "\n", file = ref, sep = "", append = TRUE)
  }
}
