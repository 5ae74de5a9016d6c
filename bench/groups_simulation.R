# Replicate groups against edgeR's classic pipeline on the same simulated
# tables: negative binomial counts, 10% of the items changed twofold (half
# up, half down), library sizes varying by up to 2x, and dispersions
# either 0.1 for every item ("common") or log-normal around 0.1 (sd 0.5 in
# the log, "genewise"). For each design and seed: quorvel-table -groups
# (tagwise dispersions, the default) and edgeR's estimateCommonDisp,
# estimateTagwiseDisp and exactTest, each called at q < 0.05
# (Benjamini-Hochberg): the calls, the false calls among them and the
# changed items found. Prints figures only.
#
# Usage: Rscript bench/groups_simulation.R QUORVEL_TABLE [items] [seeds]
suppressMessages(library(edgeR))
args <- commandArgs(trailingOnly = TRUE)
tool <- args[1]
n <- if (length(args) > 1) as.integer(args[2]) else 10000
seeds <- if (length(args) > 2) as.integer(args[3]) else 3
dir <- tempfile("groups")
dir.create(dir)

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
  list(y = y, changed = seq_len(n) %in% changed)
}

score <- function(called, changed)
  c(calls = sum(called), false = sum(called & !changed), found = sum(called & changed))

cat(sprintf("%-8s %-9s %4s | %-28s | %-28s\n", "design", "disp", "seed",
            "quorvel: calls false% found%", "edgeR: calls false% found%"))
for (m in c(3, 5)) for (genewise in c(FALSE, TRUE)) for (seed in seq_len(seeds)) {
  s <- simulate(m, genewise, 100 * m + 10 * genewise + seed)
  file <- file.path(dir, "counts.tsv")
  write.table(data.frame(id = paste0("g", seq_len(n)), s$y), file, sep = "\t", quote = FALSE,
              row.names = FALSE)
  out <- file.path(dir, "out.tsv")
  system2(tool, c("-groups", paste0("a", 1:m, collapse = ","), paste0("b", 1:m, collapse = ","),
                  "-o", out, file), stderr = FALSE)
  q <- read.delim(out)
  ours <- score(!is.na(q$q_value) & q$q_value < 0.05, s$changed)
  d <- estimateTagwiseDisp(estimateCommonDisp(DGEList(s$y, group = rep(1:2, each = m))))
  e <- exactTest(d)$table$PValue
  theirs <- score(p.adjust(e, "BH") < 0.05, s$changed)
  k <- sum(s$changed)
  cat(sprintf("%dv%d      %-9s %4d | %5d %6.2f%% %6.2f%%         | %5d %6.2f%% %6.2f%%\n", m, m,
              if (genewise) "genewise" else "common", seed,
              ours[["calls"]], 100 * ours[["false"]] / max(1, ours[["calls"]]), 100 * ours[["found"]] / k,
              theirs[["calls"]], 100 * theirs[["false"]] / max(1, theirs[["calls"]]),
              100 * theirs[["found"]] / k))
}
unlink(dir, recursive = TRUE)
