# Why the replicate groups' false calls pass 5% on the genewise tables of
# bench/groups_simulation.R (the same tables: the same simulation and
# seeds). For each design and seed, at q < 0.05 (Benjamini-Hochberg):
# edgeR's classic pipeline (tagwise dispersions) beside the same exact
# test at each item's true dispersion (edgeR's exactTest given them, and
# quorvel's R package given them, where installed), the share of the
# unchanged items with p < 0.01 (1% if the p-values are valid), and how
# the tagwise estimates of the false calls stand to their true dispersions.
# Prints figures only.
#
# Usage: Rscript bench/groups_fdr_analysis.R [items] [seeds]
suppressMessages(library(edgeR))
have_quorvel <- suppressWarnings(requireNamespace("quorvel", quietly = TRUE))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 10000
seeds <- if (length(args) > 1) as.integer(args[2]) else 3

simulate <- function(m, genewise, seed) {
  set.seed(seed)
  mu <- exp(rnorm(n, 3, 2))
  disp <- if (genewise) 0.1 * exp(rnorm(n, 0, 0.5)) else rep(0.1, n)
  fold <- rep(1, n)
  changed <- sample(n, round(0.1 * n))
  fold[changed] <- ifelse(seq_along(changed) %% 2 == 0, 2, 0.5)
  y <- sapply(seq_len(2 * m), function(j)
    rnbinom(n, mu = mu * runif(1, 0.7, 1.4) * (if (j > m) fold else 1), size = 1 / disp))
  colnames(y) <- c(paste0("a", 1:m), paste0("b", 1:m))
  list(y = y, changed = seq_len(n) %in% changed, disp = disp)
}

fdr <- function(p, changed) {
  called <- p.adjust(p, "BH") < 0.05
  sprintf("%4d %5.1f%%", sum(called), 100 * sum(called & !changed) / max(1, sum(called)))
}

cat(sprintf("%-4s %-8s %4s | %-11s %-11s %-11s %-11s | %-15s | %s\n", "", "disp", "seed",
            "tagwise", "true(edgeR)", "true(ours)", "common", "null p<0.01 t/T",
            "false calls: true/tagwise disp median, share > 1 (all null)"))
for (m in c(3, 5)) for (genewise in c(FALSE, TRUE)) for (seed in seq_len(seeds)) {
  s <- simulate(m, genewise, 100 * m + 10 * genewise + seed)
  group <- rep(1:2, each = m)
  d <- estimateTagwiseDisp(estimateCommonDisp(DGEList(s$y, group = group)))
  tag <- exactTest(d)$table$PValue
  true_p <- exactTest(d, dispersion = s$disp)$table$PValue
  common_p <- exactTest(d, dispersion = "common")$table$PValue
  ours <- if (have_quorvel) {
    r <- quorvel::quorvel_table(s$y, groups = list(1:m, m + 1:m), dispersion = s$disp)
    fdr(r$p_two_sided, s$changed)
  } else "    -      "
  null <- !s$changed
  called <- p.adjust(tag, "BH") < 0.05
  false <- called & null
  ratio <- s$disp / d$tagwise.dispersion
  cat(sprintf("%dv%d %-8s %4d | %s %s %s %s | %5.2f%% / %5.2f%% | %5.2f, %3.0f%% (%3.0f%%)\n", m, m,
              if (genewise) "genewise" else "common", seed, fdr(tag, s$changed), fdr(true_p, s$changed),
              ours, fdr(common_p, s$changed), 100 * mean(tag[null] < 0.01), 100 * mean(true_p[null] < 0.01),
              median(ratio[false]), 100 * mean(ratio[false] > 1), 100 * mean(ratio[null] > 1)))
}
