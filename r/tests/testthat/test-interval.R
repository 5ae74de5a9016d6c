# interval() against the bounds found with R's pbeta: lower is the last y
# with P(y' <= y) = pbeta(p, x + 1, y + 1) below significance / 2, upper the
# first with P(y' > y) = pbeta(1 - p, y + 1, x + 1) below it.

bounds_by_pbeta <- function(x, significance, n1, n2) {
  p <- n1 / (n1 + n2)
  y <- 0:(20 * (x + 10) * max(1, n2 / n1))
  low <- which(pbeta(p, x + 1, y + 1) < significance / 2)
  high <- which(pbeta(1 - p, y + 1, x + 1) < significance / 2)
  c(if (length(low)) y[max(low)] else NA, y[min(high)])
}

test_that("the bounds are where pbeta's tails cross significance / 2", {
  cases <- expand.grid(x = c(0, 1, 3, 10, 50, 400), significance = c(0.05, 1e-4),
                       sizes = c("1:1", "2:5", "9:1"), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    s <- as.numeric(strsplit(cases$sizes[i], ":")[[1]])
    r <- interval(cases$x[i], cases$significance[i], s[1], s[2])
    expect_identical(c(r$lower, r$upper),
                     as.integer(bounds_by_pbeta(cases$x[i], cases$significance[i], s[1], s[2])),
                     label = paste(cases[i, ], collapse = " "))
  }
})

test_that("arguments are recycled; NA in, NA out", {
  r <- interval(c(10, NA, 100), c(0.05, 0.01), 1, 1)
  expect_identical(nrow(r), 3L)
  expect_identical(is.na(r$lower), c(FALSE, TRUE, FALSE))
  expect_identical(c(r$lower[3], r$upper[3]), as.integer(bounds_by_pbeta(100, 0.05, 1, 1)))
  expect_type(r$upper, "integer")
})

test_that("no upper bound up to 2^31 - 1 is NA, with a warning", {
  expect_warning(r <- interval(c(2e9, 5), 1e-12, 1, 2e9),
                 "no upper bound up to 2147483647 for x = 2000000000, 5 \\(2 items\\)")
  expect_identical(r$upper, c(NA_integer_, NA_integer_))
  expect_identical(r$lower[1], 2147483647L)
})

test_that("refusals stop with the library's message", {
  expect_error(interval(5, 0, 1, 1),
               "the significance 0 is not a number greater than 0 and less than 1", fixed = TRUE)
  expect_error(interval(5, 5e-324, 1, 1), "the significance 4.94066e-324 is too small: half of it is 0",
               fixed = TRUE)
  expect_error(interval(-5, 0.05, 1, 1), "a count is below 0", fixed = TRUE)
  expect_error(interval(5, 0.05, 0, 1), "library sizes n1 = 0, n2 = 1 (given): library 1 is empty",
               fixed = TRUE)
  expect_error(interval(5, "0.05", 1, 1), "significance must be numbers")
})
