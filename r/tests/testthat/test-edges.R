# The R glue at the edges of its arguments: the last value each range
# takes, one beyond it refused, and the warning that lists up to five x.

test_that("top_items keeps a q-value equal to fdr and refuses fdr = 0", {
  # x = 0, y = k at equal sizes: p_two_sided = 2^(1 - k), by hand; the
  # q-values of g and b (p = 0) are 0, e's (p = 2^-999, rank 3 of 7) the
  # next, c's and f's far above it
  y <- c(a = 3, b = 1200, c = 40, d = 0, e = 1000, f = 40, g = 1300)
  x <- setNames(rep(0, 7), names(y))
  r <- quorvel_table(x, y, n1 = 1, n2 = 1, threads = 1)
  expect_identical(row.names(top_items(r, n = 100, fdr = r$q_value[5])), c("g", "b", "e"))
  for (fdr in c(0, -0.1, 1.5))
    expect_error(top_items(r, fdr = fdr), "fdr must be a number greater than 0, at most 1", fixed = TRUE)
})

test_that("1024 threads are taken, 1025 refused", {
  # x = 1, y = 2 at n1 = n2 = 1, by hand: lower = P(x' >= 2 | s = 4) = 11/16
  expect_equal(quorvel_table(1, 2, n1 = 1, n2 = 1, threads = 1024)$p_lower, 11 / 16, tolerance = 1e-15)
  expect_error(quorvel_table(1, 2, threads = 1025), "threads must be a whole number from 1 to 1024",
               fixed = TRUE)
})

test_that("the warning lists five x in full", {
  expect_warning(interval(c(2e9, 2e9 + 1, 2e9 + 2, 2e9 + 3, 5), 1e-12, 1, 2e9),
                 paste("no upper bound up to 2147483647 for x = 2000000000, 2000000001, 2000000002,",
                       "2000000003, 5 (5 items); its upper bound is NA"), fixed = TRUE)
})
