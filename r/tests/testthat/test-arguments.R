# The argument glue of the R functions: what each argument accepts and
# refuses before the library sees it, and sizes, threads and interrupts.

test_that("negative sizes are refused, not taken as the column totals", {
  for (sizes in list(c(-1, -1), c(-5, 10), c(10, -5)))
    expect_error(quorvel_table(1:3, 3:1, n1 = sizes[1], n2 = sizes[2], threads = 1),
                 sprintf("library sizes n1 = %d, n2 = %d (given): a size is negative",
                         sizes[1], sizes[2]), fixed = TRUE)
})

test_that("NA or non-numbers among sizes and counts are refused or give NA", {
  # tails() gives NA for an NA of any argument, whichever it is
  t <- tails(c(3, 3, 3, 3, NA), c(1, NA, 1, 1, 1), c(10, 10, NA, 10, 10), c(20, 20, 20, NA, 20))
  expect_identical(is.na(t$lower), c(FALSE, TRUE, TRUE, TRUE, TRUE))
  expect_identical(is.na(t$upper), c(FALSE, TRUE, TRUE, TRUE, TRUE))
  i <- interval(c(10, 10, 10), 0.05, c(1, 1, NA), c(1, NA, 1))
  expect_identical(is.na(i$lower), c(FALSE, TRUE, TRUE))
  cases <- list(
    list(args = list(n1 = 10, n2 = NA), error = "n2 must be one number"),
    list(args = list(n1 = 10, n2 = NA_real_), error = "n2 must be one number"),
    list(args = list(n1 = NA, n2 = 10), error = "n1 must be one number"),
    list(args = list(n1 = 10, n2 = c(1, 2)), error = "n2 must be one number"),
    list(args = list(n1 = 10), error = "give both library sizes n1 and n2, or neither"),
    list(args = list(significance = NA), error = "significance must be one number"),
    list(args = list(threads = 0), error = "threads must be a whole number from 1 to 1024"),
    list(args = list(threads = 2.5), error = "threads must be a whole number from 1 to 1024")
  )
  for (case in cases)
    expect_error(do.call(quorvel_table, c(list(1:3, 3:1), case$args)), case$error, fixed = TRUE)
})

test_that("counts beyond the range are refused on either side of 0", {
  # -3e9 is as far from 0 as 3e9: both beyond a count's range
  for (v in c(3e9, -3e9, 2^31, -2^31 - 1)) {
    expect_error(tails(v, 1, 1, 1), "x: counts must be whole numbers up to 2147483647",
                 fixed = TRUE)
    expect_error(quorvel_table(c(1, v), c(1, 1), threads = 1),
                 "x: counts must be whole numbers up to 2147483647", fixed = TRUE)
  }
  expect_error(tails(1, -3e9, 1, 1), "y: counts must be whole numbers up to 2147483647",
               fixed = TRUE)
  # within the range but negative: the library's refusal
  expect_error(tails(-5, 1, 1, 1), "a count is below 0", fixed = TRUE)
})

test_that("threads default to the processors the process may run on", {
  n <- quorvel:::.default_threads()
  expect_true(n >= 1 && n <= 1024)
  expect_lte(n, max(1, parallel::detectCores()))
  expect_identical(quorvel:::as_threads(NULL), n)
  # one processor in the affinity mask: one thread
  taskset <- Sys.which("taskset")
  if (nzchar(taskset)) {
    code <- sprintf(".libPaths(%s); cat(quorvel:::as_threads(NULL))",
                    paste(deparse(.libPaths()), collapse = ""))
    out <- system2(taskset, c("-c", "0", file.path(R.home("bin"), "Rscript"), "-e",
                              shQuote(code)), stdout = TRUE)
    expect_identical(out, "1")
  }
  x <- c(5, 10, 0, 100)
  expect_identical(quorvel_table(x, rev(x)), quorvel_table(x, rev(x), threads = 1))
})

test_that("a DGEList's lib.size * norm.factors are used as they are, not rounded", {
  skip_if_not_installed("edgeR")
  counts <- cbind(s1 = c(3, 10, 40, 0, 7), s2 = c(9, 2, 55, 4, 7))
  d <- edgeR::DGEList(counts, lib.size = c(1013, 987), norm.factors = c(0.8, 1.25))
  r <- quorvel_table(d, significance = 0.05, threads = 1)
  # the lower tail is pbeta(p, x + 1, y + 1) at p = 810.4 / (810.4 + 1233.75)
  p <- 810.4 / (810.4 + 1233.75)
  expected <- pbeta(p, counts[, 1] + 1, counts[, 2] + 1)
  expect_lt(max(abs(r$p_lower - expected) / expected), 1e-12)
  expect_identical(c(attr(r, "n1"), attr(r, "n2")), c(810, 1234))
  expect_identical(c(attr(r, "size1"), attr(r, "size2")), c(1013 * 0.8, 987 * 1.25))
  # the bounds as interval() gives them at whole sizes of that ratio (times 40)
  i <- interval(counts[, 1], 0.05, 32416, 49350)
  expect_identical(r$lower, i$lower)
  expect_identical(r$upper, i$upper)
})
