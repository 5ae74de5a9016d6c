# tails() and interval(): the library's two calls for one item, vectorised
# over all their arguments like R's p-functions (recycling to the longest;
# NA in, NA out).

tails <- function(x, y, n1, n2, log.p = FALSE) {
  if (!is.logical(log.p) || length(log.p) != 1 || is.na(log.p))
    stop("log.p must be TRUE or FALSE", call. = FALSE)
  x <- as_counts(x, "x")
  y <- as_counts(y, "y")
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, y, n1, n2)
  r <- .tails_kernel(x, y, n1, n2, n, log.p)
  if (nzchar(r$error)) stop(r$error)
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}

interval <- function(x, significance, n1, n2) {
  x <- as_counts(x, "x")
  if (!is.numeric(significance))
    stop("significance must be numbers", call. = FALSE)
  significance <- as.double(significance)
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, significance, n1, n2)
  r <- .interval_kernel(x, significance, n1, n2, n)
  if (nzchar(r$error)) stop(r$error)
  warn_items(r$no_upper_bound, rep_len(x, n), r$no_upper_bound_text, "its upper bound is NA")
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}
