# quorvel-table's -norm tmm effective sizes against edgeR's
# calcNormFactors(method = "TMM") lib.size * norm.factors, on count tables
# drawn here (fixed seeds, other draws than tests/tools/edger_sizes.R's):
# a six-library RNA-seq matrix in featureCounts' layout (three controls,
# three treated, 15% of the genes changed; every control against every
# treated library, by column name, and the replicates summed with +),
# small counts, mostly zeros (a sparse, single-cell-like table), a shallow
# tag library against a deep one, and lowly expressed genes with 20%
# changed. The tool prints its sizes with 10 significant digits, so a
# relative difference up to 5e-10 is what printing leaves; "digits"
# counts the sizes whose 10 printed digits are edgeR's rounded to 10.
# edgeR (Debian's r-bioc-edger) is the oracle only. Figures, not a test.
#
# Usage: Rscript bench/tmm_vs_edger.R [path of quorvel-table]
suppressMessages(library(edgeR))
tool <- commandArgs(trailingOnly = TRUE)[1]
if (is.na(tool)) tool <- "build/quorvel-table"
dir <- tempfile("tmm-vs-edger-")
dir.create(dir)

nb <- function(n, mu, size) rnbinom(n, mu = mu, size = size)

# The tool's effective sizes from its standard error.
tool_sizes <- function(args) {
  err <- suppressWarnings(system2(tool, args, stdout = FALSE, stderr = TRUE))
  line <- grep("effective sizes", err, value = TRUE)
  if (length(line) != 1) stop(paste(c(tool, args, err), collapse = "\n"))
  m <- regmatches(line, regexec("size1 = ([^,]+), size2 = ([^ ]+) ", line))[[1]]
  as.numeric(m[2:3])
}

edger_sizes <- function(two) colSums(two) * calcNormFactors(two, method = "TMM")

worst <- 0
same <- 0
total <- 0
report <- function(name, columns, two, args) {
  q <- tool_sizes(args)
  e <- edger_sizes(two)
  rel <- max(abs(q - e) / e)
  worst <<- max(worst, rel)
  same <<- same + sum(signif(e, 10) == q)
  total <<- total + 2
  cat(sprintf("%-26s %-22s %6d genes %5.1f%% zero  edgeR %.10g %.10g  tool %.10g %.10g  rel %.2g\n",
              name, columns, nrow(two), 100 * mean(two == 0), e[1], e[2], q[1], q[2], rel))
}

# Six libraries, featureCounts' layout: a comment line, annotation columns.
set.seed(20261222)
genes <- 15000
mu <- exp(rnorm(genes, 4, 2.2))
fold <- rep(1, genes)
de <- sample(genes, round(0.15 * genes))
fold[de] <- exp(rnorm(length(de), 0, 1.2))
depth <- c(0.8, 1.1, 1.3, 0.9, 1.6, 0.7)
libs <- sapply(1:6, function(j) nb(genes, mu * depth[j] * (if (j > 3) fold else 1), 8))
names6 <- c("ctrl_1.bam", "ctrl_2.bam", "ctrl_3.bam", "treat_1.bam", "treat_2.bam", "treat_3.bam")
colnames(libs) <- names6
fc <- file.path(dir, "featurecounts.txt")
writeLines("# Program:featureCounts v2.0.3; Command:\"featureCounts\" \"-a\" \"genes.gtf\"", fc)
ann <- data.frame(Geneid = sprintf("ENSG%011d", seq_len(genes)), Chr = "chr1",
                  Start = seq_len(genes) * 1000, End = seq_len(genes) * 1000 + 500,
                  Strand = "+", Length = 501)
suppressWarnings(write.table(cbind(ann, libs), fc, sep = "\t", quote = FALSE, row.names = FALSE,
                             append = TRUE))
for (a in 1:3) for (b in 4:6)
  report("six libraries", paste(names6[a], names6[b], sep = ","), libs[, c(a, b)],
         c("-norm", "tmm", "-columns", paste(names6[a], names6[b], sep = ","), fc))
report("six libraries, summed", "ctrl_1+2+3,treat_1+2+3",
       cbind(rowSums(libs[, 1:3]), rowSums(libs[, 4:6])),
       c("-norm", "tmm", "-columns",
         paste(paste(names6[1:3], collapse = "+"), paste(names6[4:6], collapse = "+"), sep = ","),
         fc))

three <- function(name, two, seed_note) {
  f <- file.path(dir, paste0(name, ".tsv"))
  write.table(data.frame(id = paste0("g", seq_len(nrow(two))), x = two[, 1], y = two[, 2]), f,
              sep = "\t", quote = FALSE, row.names = FALSE)
  report(name, seed_note, two, c("-norm", "tmm", f))
}

# Small counts, mostly zeros, in several draws.
for (seed in 1:4) {
  set.seed(100 + seed)
  n <- 20000
  m <- exp(rnorm(n, -1.5, 1.5))
  f <- ifelse(runif(n) < 0.1, exp(rnorm(n, 0, 1)), 1)
  three(paste0("sparse_", seed), cbind(nb(n, m, 0.5), nb(n, m * f * runif(1, 0.6, 1.6), 0.5)),
        "mostly zeros")
}
# Low counts: lowly expressed genes, many ties.
for (seed in 1:4) {
  set.seed(200 + seed)
  n <- 5000
  m <- exp(rnorm(n, 0.5, 1))
  f <- ifelse(runif(n) < 0.2, exp(rnorm(n, 0, 1.5)), 1)
  three(paste0("low_", seed), cbind(nb(n, m, 4), nb(n, m * f * runif(1, 0.5, 2), 4)),
        "low counts")
}
# A shallow tag library against a deep one.
set.seed(301)
n <- 8000
m <- exp(rnorm(n, 2, 1.8))
three("shallow_vs_deep", cbind(nb(n, m * 0.05, 20), nb(n, m * 3, 20)), "depths 1:60")

cat(sprintf("max relative difference: %.3g; digits: %d of %d sizes print as edgeR's to 10 digits\n",
            worst, same, total))
unlink(dir, recursive = TRUE)
