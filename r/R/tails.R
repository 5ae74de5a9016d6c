# tails() and interval(): the library's two calls for one item, vectorised
# over all their arguments like R's p-functions (recycling to the longest;
# NA in, NA out).

# The test's code for the kernels (0 predictive, 1 binomial, 2 negative
# binomial) and its dispersion: a dispersion implies the conditional test
# (0 is the binomial one); test_missing: the caller left test at its default.
test_choice <- function(test, dispersion, test_missing) {
  if (!is.character(test) || length(test) != 1 || is.na(test) ||
      !test %in% c("predictive", "binomial"))
    stop("test must be \"predictive\" or \"binomial\"", call. = FALSE)
  if (is.null(dispersion)) return(list(code = if (test == "binomial") 1L else 0L, d = 0))
  if (test == "predictive" && !test_missing)
    stop("dispersion: the predictive test has no dispersion", call. = FALSE)
  if (!is.numeric(dispersion) || length(dispersion) != 1 || is.na(dispersion) ||
      !(dispersion == 0 || (dispersion >= 1e-10 && dispersion <= 1e10)))
    stop("dispersion must be 0 or a number from 1e-10 to 1e10", call. = FALSE)
  list(code = 2L, d = as.double(dispersion))
}

tails <- function(x, y, n1, n2, log.p = FALSE, test = "predictive", dispersion = NULL) {
  if (!is.logical(log.p) || length(log.p) != 1 || is.na(log.p))
    stop("log.p must be TRUE or FALSE", call. = FALSE)
  x <- as_counts(x, "x")
  y <- as_counts(y, "y")
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, y, n1, n2)
  spec <- test_choice(test, dispersion, missing(test))
  r <- .tails_kernel(x, y, n1, n2, n, log.p, spec$code, spec$d)
  if (nzchar(r$error)) stop(r$error)
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}

interval <- function(x, significance, n1, n2, test = "predictive", dispersion = NULL) {
  x <- as_counts(x, "x")
  if (!is.numeric(significance))
    stop("significance must be numbers", call. = FALSE)
  significance <- as.double(significance)
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, significance, n1, n2)
  spec <- test_choice(test, dispersion, missing(test))
  r <- .interval_kernel(x, significance, n1, n2, n, spec$code, spec$d)
  if (nzchar(r$error)) stop(r$error)
  warn_items(r$no_upper_bound, rep_len(x, n), r$no_upper_bound_text, "its upper bound is NA")
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}
