# The Bioconductor side: a SummarizedExperiment's assay as a count matrix,
# and top_items() sorting a table as edgeR's topTags sorts its table.

test_that("a SummarizedExperiment gives two columns of an assay", {
  skip_if_not_installed("SummarizedExperiment")
  counts <- as.matrix(read_counts("matrix.tsv"))
  se <- SummarizedExperiment::SummarizedExperiment(
    assays = list(other = counts * 0 + 1, counts = counts))
  expect_tool_output(quorvel_table(se, columns = c("ctrl", "treat"), assay = "counts",
                                   significance = 0.05, threads = 1), "matrix_sig.expected")
  expect_tool_output(quorvel_table(se, columns = c("ctrl", "treat"), assay = 2,
                                   significance = 0.05, threads = 1), "matrix_sig.expected")
  # a subclass too
  rse <- as(se, "RangedSummarizedExperiment")
  expect_tool_output(quorvel_table(rse, columns = c("ctrl", "treat"), assay = "counts",
                                   significance = 0.05, threads = 1), "matrix_sig.expected")
  expect_error(quorvel_table(se, columns = c("ctrl", "treat"), assay = "nope"),
               "assay: no assay \"nope\" in the SummarizedExperiment (its assays: other, counts)",
               fixed = TRUE)
})

test_that("top_items sorts by p-value with the ids as row names", {
  # p-values by hand: x = 0, y = k at equal sizes has p_upper = 2^-k, so
  # the order by p is the order of y, largest first; p_two_sided = 2^(1 - k)
  # is a double for k = 1000 and 0 for 1200 and 1300, which log10_p tells
  # apart (ties, as 40 and 40, in the table's order)
  y <- c(a = 3, b = 1200, c = 40, d = 0, e = 1000, f = 40, g = 1300)
  x <- setNames(rep(0, 7), names(y))
  r <- quorvel_table(x, y, n1 = 1, n2 = 1, threads = 1)
  expect_identical(r$p_two_sided[c(2, 7)], c(0, 0))
  top <- top_items(r, n = 5)
  expect_identical(row.names(top), c("g", "b", "e", "c", "f"))
  expect_identical(top$y, c(1300L, 1200L, 1000L, 40L, 40L))
  expect_identical(attr(top, "n1"), 1)
  expect_identical(nrow(top_items(r, n = 100)), 7L)
  expect_identical(row.names(top_items(r, n = 100))[7], "d")
  # by q-value
  kept <- top_items(r, n = 100, fdr = 1e-5)
  expect_true(all(kept$q_value <= 1e-5))
  expect_identical(row.names(kept), c("g", "b", "e", "c", "f"))
  # without ids: the positions
  expect_identical(row.names(top_items(quorvel_table(unname(x), unname(y), n1 = 1, n2 = 1,
                                                     threads = 1), n = 2)), c("7", "2"))
  expect_error(top_items(data.frame(a = 1)), "table must be a result of quorvel_table()",
               fixed = TRUE)
})
