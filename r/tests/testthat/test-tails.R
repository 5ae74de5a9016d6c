# tails() against R's pbeta (an independent implementation of the
# regularized incomplete beta function), closed forms and the 40-digit
# reference table of the library's tests.
#
# Tolerances, relative: 1e-12 against pbeta on small counts (measured: up
# to 5e-14, pbeta's own error included), 1e-10 against the deep reference
# table (measured: up to 1.4e-11).
worst_error <- function(actual, exact) max(abs(actual - exact) / exact)

test_that("the tails are pbeta's incomplete beta functions", {
  sizes <- list(c(1, 1), c(3, 7), c(1e6, 2.5e6), c(10, 1))
  grid <- expand.grid(x = c(0, 1, 5, 30, 200, 5000), y = c(0, 1, 4, 17, 60, 250, 4000, 12000))
  for (s in sizes) {
    p <- s[1] / (s[1] + s[2])
    t <- tails(grid$x, grid$y, s[1], s[2])
    lower <- pbeta(p, grid$x + 1, grid$y + 1)
    upper <- ifelse(grid$y == 0, 1, pbeta(1 - p, grid$y, grid$x + 1))
    # relative errors where the tail is above 1e-300; pbeta underflows below
    for (k in list(list(t$lower, lower), list(t$upper, upper))) {
      keep <- k[[2]] > 1e-300
      expect_lt(worst_error(k[[1]][keep], k[[2]][keep]), 1e-12)
      expect_true(all(k[[1]][!keep] < 1e-290))
    }
  }
})

test_that("x = 0 has closed forms: 1 - (1 - p)^(y + 1) and (1 - p)^y", {
  y <- c(0, 1, 2, 10, 100)
  t <- tails(0, y, 1, 3)
  expect_lt(worst_error(t$lower, 1 - 0.75^(y + 1)), 1e-12)
  expect_lt(worst_error(t$upper, 0.75^y), 1e-12)
  expect_identical(t$upper[1], 1)
})

test_that("deep counts match the 40-digit reference table", {
  rows <- grep("^ *\\{", readLines(fixture("deep_reference.inc")), value = TRUE)
  ref <- read.csv(text = gsub("[{} ]|,$", "", rows), header = FALSE,
                  col.names = c("x", "k", "n1", "n2", "lower", "upper"))
  t <- tails(ref$x, ref$k, ref$n1, ref$n2)
  expect_lt(worst_error(t$lower, ref$lower), 1e-10)
  expect_lt(worst_error(t$upper, ref$upper), 1e-10)
})

test_that("log.p gives the logarithms, beyond the double range too", {
  # pbeta's log.p = TRUE evaluates the logarithm directly (its TOMS 708
  # algorithm), accurate where the tail underflows
  x <- c(10, 10, 500, 2000)
  y <- c(3, 3e5, 20, 1e5)
  t <- tails(x, y, 1, 3, log.p = TRUE)
  lower <- pbeta(0.25, x + 1, y + 1, log.p = TRUE)
  upper <- pbeta(0.75, y, x + 1, log.p = TRUE)
  # (logarithms of tails near 1 are near 0: relative to at least 1e-300)
  expect_lt(max(abs(c(t$lower, t$upper) - c(lower, upper)) / pmax(abs(c(lower, upper)), 1e-300)),
            1e-12)
  # the upper tails of items 2 and 4 underflow, their logarithms do not
  expect_identical(exp(t$upper[c(2, 4)]), c(0, 0))
  expect_true(all(is.finite(t$upper)))
  expect_error(tails(1, 1, 1, 1, log.p = NA), "log.p must be TRUE or FALSE")
})

test_that("arguments are recycled like pbeta's; NA in, NA out", {
  t <- tails(c(3, NA, 7), 1:6, c(10, 20), 30)
  expect_identical(nrow(t), 6L)
  expect_identical(is.na(t$lower), c(FALSE, TRUE, FALSE, FALSE, TRUE, FALSE))
  expect_lt(worst_error(t$lower[6], pbeta(20 / 50, 8, 7)), 1e-12)
  expect_identical(nrow(tails(integer(0), 1:3, 1, 1)), 0L)
  expect_identical(names(tails(1, 1, 1, 1)), c("lower", "upper"))
})

test_that("refusals stop with the library's message", {
  expect_error(tails(-1, 2, 1, 1), "a count is below 0", fixed = TRUE)
  expect_error(tails(1, 2, -1, 3), "library sizes n1 = -1, n2 = 3 (given): a size is negative",
               fixed = TRUE)
  expect_error(tails(1, 2, 5, 0), "library sizes n1 = 5, n2 = 0 (given): library 2 is empty",
               fixed = TRUE)
  expect_error(tails(1, 2, 2^62, 2^62), "their sum is too large", fixed = TRUE)
  expect_error(tails(2^31, 1, 1, 1), "x: counts must be whole numbers up to 2147483647")
  expect_error(tails(1, "a", 1, 1), "y: counts must be numbers, not character")
  expect_error(tails(1, 1, 1.5, 1), "n1: library sizes must be whole numbers")
})

# The conditional tests: binomial against R's pbinom, negative binomial at
# equal sizes against edgeR's exactTest where it is installed (sums up to
# 900, where edgeR sums exactly); both symmetric in the libraries.
test_that("test = \"binomial\" gives binom.test's tails", {
  x <- c(0, 3, 10, 32, 20, 400)
  y <- c(5, 10, 3, 20, 32, 380)
  t <- tails(x, y, 3, 7, test = "binomial")
  expect_lt(worst_error(t$lower, pbinom(x - 1, x + y, 0.3, lower.tail = FALSE)), 1e-13)
  expect_lt(worst_error(t$upper, pbinom(x, x + y, 0.3)), 1e-13)
  expect_equal(2 * min(tails(32, 20, 1, 1, test = "binomial")), binom.test(32, 52)$p.value,
               tolerance = 1e-13)
  s <- tails(y, x, 7, 3, test = "binomial")
  expect_identical(s$lower, t$upper)
  expect_identical(s$upper, t$lower)
})

test_that("a dispersion gives edgeR's exact test at equal sizes", {
  skip_if_not_installed("edgeR")
  counts <- cbind(c(0, 3, 10, 32, 20, 400, 7), c(5, 10, 3, 20, 32, 380, 7))
  dge <- edgeR::DGEList(counts = counts, lib.size = c(1e6, 1e6), group = factor(1:2))
  p <- edgeR::exactTest(dge, dispersion = 0.2)$table$PValue
  t <- tails(counts[, 1], counts[, 2], 1e6, 1e6, dispersion = 0.2)
  expect_lt(worst_error(pmin(1, 2 * pmin(t$lower, t$upper)), p), 1e-9)
  dge$common.dispersion <- 0.2
  tab <- quorvel_table(dge, dispersion = "common")
  expect_lt(worst_error(tab$p_two_sided, p), 1e-9)
})

test_that("the tests' arguments are checked", {
  expect_error(tails(1, 2, 1, 1, test = "exact"), "test must be")
  expect_error(tails(1, 2, 1, 1, test = "predictive", dispersion = 0.1), "no dispersion")
  expect_error(tails(1, 2, 1, 1, dispersion = -1), "dispersion must be")
  expect_identical(tails(1, 2, 1, 1, dispersion = 0), tails(1, 2, 1, 1, test = "binomial"))
})
