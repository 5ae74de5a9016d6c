# The reference dispersions of tests/data/dispersion: count tables drawn
# here (fixed seeds, negative binomial with genewise dispersions spread
# log-normally around 0.1, some items changed; the sizes of two of them
# by calcNormFactors, TMM and upper quartile), and for each edgeR's
# estimateCommonDisp, estimateTagwiseDisp (defaults: prior.df = 10, trend
# "movingave") and exactTest (rejection.region "doubletail"; of groups 1
# and 2, where a third serves the estimates) at the tagwise and at the
# common dispersion, printed with 17 significant digits.
# Debian's r-bioc-edger serves only as an oracle, called as a black box:
# the program's estimation is written from Robinson and Smyth (2007, 2008).
#
# Each case gives <case>.tsv: id, the counts of every library, their
# pseudo-counts (y$pseudo.counts after estimateCommonDisp), the tagwise
# dispersion, the p-values at the tagwise and at the common dispersion;
# and <case>.meta: the groups, the effective sizes (lib.size times
# norm.factors), the common size and the common dispersion.
#
# Usage: Rscript tests/tools/edger_dispersion.R tests/data/dispersion
suppressMessages(library(edgeR))
dir <- commandArgs(trailingOnly = TRUE)[1]

draw <- function(n, groups, size_scale, seed, norm = "none") {
  set.seed(seed)
  m <- length(groups)
  mu <- exp(rnorm(n, 3, 2))
  disp <- 0.1 * exp(rnorm(n, 0, 0.5))
  fold <- rep(1, n)
  changed <- sample(n, round(0.1 * n))
  fold[changed] <- ifelse(runif(length(changed)) < 0.5, 2, 0.5)
  y <- sapply(seq_len(m), function(j)
    rnbinom(n, mu = mu * size_scale[j] * ifelse(groups[j] == 2, fold, 1), size = 1 / disp))
  colnames(y) <- paste0(c("a", "b", "c")[groups], seq_len(m))
  y[sample(n, 5), ] <- 0    # items counted nowhere
  d <- DGEList(y, group = factor(groups))
  if (norm != "none") d <- calcNormFactors(d, method = norm)
  d
}

cases <- list(
  three_three = draw(300, c(1, 1, 1, 2, 2, 2), c(1, 1.5, 0.7, 1.2, 0.9, 2), 11),
  two_four = draw(400, c(1, 1, 2, 2, 2, 2), c(0.8, 1.3, 1, 0.6, 1.7, 1.1), 12),
  three_three_tmm = draw(300, c(1, 1, 1, 2, 2, 2), c(1, 2.5, 0.5, 1.2, 0.9, 3), 13, "TMM"),
  three_three_uq = draw(300, c(1, 1, 1, 2, 2, 2), c(1, 2.5, 0.5, 1.2, 0.9, 3), 15, "upperquartile"),
  shallow = draw(250, c(1, 1, 1, 2, 2, 2), c(0.05, 0.08, 0.04, 0.06, 0.05, 0.1), 14),
  # a third group, which serves the estimates; exactTest compares the first two
  three_groups = draw(300, c(1, 1, 2, 2, 2, 3, 3, 3), c(1, 1.5, 0.7, 1.2, 0.9, 2, 0.6, 1.3), 16)
)

f17 <- function(v) sprintf("%.17g", v)
for (name in names(cases)) {
  d <- estimateTagwiseDisp(estimateCommonDisp(cases[[name]]))
  p_tag <- exactTest(d)$table$PValue
  p_common <- exactTest(d, dispersion = "common")$table$PValue
  y <- d$counts
  out <- data.frame(id = paste0("item", seq_len(nrow(y))), y,
                    matrix(f17(d$pseudo.counts), nrow(y), dimnames = list(NULL, paste0("pseudo_", colnames(y)))),
                    tagwise = f17(d$tagwise.dispersion), p_tagwise = f17(p_tag), p_common = f17(p_common),
                    check.names = FALSE)
  write.table(out, file.path(dir, paste0(name, ".tsv")), sep = "\t", quote = FALSE, row.names = FALSE)
  size <- d$samples$lib.size * d$samples$norm.factors
  meta <- c(paste("groups", paste(as.integer(d$samples$group), collapse = " ")),
            paste("sizes", paste(f17(size), collapse = " ")),
            paste("common_size", f17(exp(mean(log(size))))),
            paste("common_dispersion", f17(d$common.dispersion)),
            paste("source edgeR", as.character(packageVersion("edgeR")), R.version.string))
  writeLines(meta, file.path(dir, paste0(name, ".meta")))
}
