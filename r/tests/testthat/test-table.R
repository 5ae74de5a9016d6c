# quorvel_table() against the table tool's bytes for the same input and
# options (fixtures/*.expected; see helper-fixtures.R).

items <- read_counts("items.tsv")
x <- setNames(items$ctrl, rownames(items))
y <- items$treat

test_that("the columns and values are the table tool's", {
  cases <- list(
    list(args = list(), out = "items.expected"),
    list(args = list(significance = 0.05), out = "items_sig.expected"),
    list(args = list(significance = 0.05, threads = 4), out = "items_sig.expected"),
    list(args = list(n1 = 1e6, n2 = 2.5e6, significance = 0.001), out = "items_diff_sig.expected")
  )
  for (case in cases) {
    result <- do.call(quorvel_table, c(list(x, y), case$args))
    expect_tool_output(result, case$out)
  }
})

test_that("the sizes used are returned, the column totals by default", {
  result <- quorvel_table(x, y)
  expect_equal(c(attr(result, "n1"), attr(result, "n2")), c(sum(x), sum(y)))
  result <- quorvel_table(x, y, n1 = 1e6, n2 = 2.5e6)
  expect_equal(c(attr(result, "n1"), attr(result, "n2")), c(1e6, 2.5e6))
})

test_that("a count matrix and a data frame give their two columns and row names", {
  counts <- read_counts("matrix.tsv")
  expect_tool_output(quorvel_table(as.matrix(counts), columns = c("ctrl", "treat"),
                                   significance = 0.05), "matrix_sig.expected")
  expect_tool_output(quorvel_table(counts, columns = c(2, 4), significance = 0.05),
                     "matrix_sig.expected")
  expect_tool_output(quorvel_table(as.matrix(counts[c("ctrl", "treat")]), significance = 0.05),
                     "matrix_sig.expected")
  expect_error(quorvel_table(as.matrix(counts)), "the table has 4 columns")
  expect_error(quorvel_table(counts, columns = c("ctrl", "nope")), "no column \"nope\"")
})

test_that("a DGEList's lib.size * norm.factors are the sizes", {
  skip_if_not_installed("edgeR")
  counts <- as.matrix(read_counts("matrix.tsv"))
  d <- edgeR::DGEList(counts, lib.size = c(300, 200, 420, 200),
                      norm.factors = c(0.8, 1.25, 1.1, 1 / 1.1))
  expect_tool_output(quorvel_table(d, columns = c("s1", "s3"), significance = 0.05),
                     "matrix_dge.expected")
  expect_error(quorvel_table(d, columns = c("s1", "s3"), n1 = 1, n2 = 1), "has its library sizes")
  expect_error(quorvel_table(d, columns = c("s1", "s3"), norm = "tmm"), "has its normalisation")
})

test_that("missing upper bounds are NA, with a warning", {
  deep <- read_counts("deep.tsv")
  expect_warning(
    result <- quorvel_table(setNames(deep$x, rownames(deep)), deep$y, n1 = 1, n2 = 2e9,
                            significance = 1e-12),
    "no upper bound up to 2147483647 for x = 2000000000, 3, 0 \\(3 items\\)")
  expect_tool_output(result, "deep.expected")
  # x = y = 0 is left out of the correction: its q-value is R's NA, not NaN
  expect_identical(result$q_value[3], NA_real_)
})

test_that("items without names have no id column", {
  result <- quorvel_table(unname(x), y, significance = 0.05)
  expect_identical(names(result), c("x", "y", "p_lower", "p_upper", "p_two_sided", "q_value",
                                    "lower", "upper", "change", "log2_fold_change",
                                    "log2_mean_cpm", "log10_p"))
  expect_identical(tool_lines(result), fixture_lines("items_sig.expected", names(result)))
})

test_that("refusals stop with the library's message", {
  cases <- list(
    list(args = list(1:3, c(0, 0, 0)),
         message = "library sizes n1 = 6, n2 = 0 (column totals): library 2 is empty"),
    list(args = list(1:3, 1:3, n1 = -5, n2 = 10),
         message = "library sizes n1 = -5, n2 = 10 (given): a size is negative"),
    list(args = list(1:3, 1:3, significance = 1),
         message = "the significance 1 is not a number greater than 0 and less than 1"),
    list(args = list(1:3, 1:3, significance = 5e-324),
         message = "the significance 4.94066e-324 is too small: half of it is 0"),
    list(args = list(c(1, -2), 1:2), message = "a count is below 0"),
    list(args = list(1:3, 1:2), message = "x and y must have the same length"),
    list(args = list(c(1, NA), 1:2), message = "counts must not be NA"),
    list(args = list(1.5, 1), message = "x: counts must be whole numbers"),
    list(args = list(1:3, 1:3, n1 = 5), message = "give both library sizes n1 and n2, or neither"),
    list(args = list(1:3, 1:3, threads = 0), message = "threads must be a whole number from 1 to 1024")
  )
  for (case in cases)
    expect_error(do.call(quorvel_table, case$args), case$message, fixed = TRUE)
})

test_that("fdr calls, normalised sizes and items left out are the table tool's", {
  cases <- list(
    list(args = list(fdr = 0.05), out = "items_fdr"),
    list(args = list(norm = "tmm", significance = 0.05), out = "items_tmm"),
    list(args = list(norm = "upper-quartile", min_count = 20, fdr = 0.1), out = "items_uq")
  )
  for (case in cases) {
    result <- do.call(quorvel_table, c(list(x, y), case$args))
    expect_tool_output(result, paste0(case$out, ".expected"))
    sizes <- fixture(paste0(case$out, ".sizes"))
    if (file.exists(sizes))
      expect_identical(sprintf("%.10g %.10g", attr(result, "size1"), attr(result, "size2")),
                       readLines(sizes))
  }
  expect_identical(c(attr(quorvel_table(x, y), "size1"), attr(quorvel_table(x, y), "size2")),
                   as.double(c(sum(x), sum(y))))
})

test_that("the new options' refusals", {
  expect_error(quorvel_table(1:3, 1:3, fdr = 1),
               "the false-discovery rate is not a number greater than 0 and less than 1", fixed = TRUE)
  expect_error(quorvel_table(1:3, 1:3, min_count = -1), "the minimum count is below 0", fixed = TRUE)
  expect_error(quorvel_table(1:3, 1:3, norm = "TMM"),
               "norm must be one of \"total\", \"upper-quartile\", \"tmm\"", fixed = TRUE)
  expect_error(quorvel_table(1:3, 1:3, min_count = 2.5), "min_count: counts must be whole numbers")
})
