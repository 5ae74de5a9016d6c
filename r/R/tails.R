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

#' Exact Tails of an Item's Count in Library 2, Given Its Count in Library 1
#'
#' With library sizes \code{n1} and \code{n2} and \eqn{p = n1 / (n1 + n2)},
#' the count \eqn{y'} of an item in library 2, given its count \eqn{x} in
#' library 1, has the tails
#' \deqn{P(y' \le y \mid x) = I_p(x + 1, y + 1), \quad
#'       P(y' \ge y \mid x) = I_{1-p}(y, x + 1)}{P(y' <= y | x) = I_p(x + 1, y + 1),
#'       P(y' >= y | x) = I_(1-p)(y, x + 1)}
#' (\eqn{I} the regularized incomplete beta function; the second tail is 1
#' for \eqn{y = 0}). \code{tails} computes both for every item, as the
#' \command{quorvel-table} command does.
#'
#' The arguments are recycled to the length of the longest, as in
#' \code{\link{pbeta}}; the result is empty if one of them is. An item with
#' an \code{NA} argument has \code{NA} tails. A long call can be interrupted
#' (Ctrl-C) at once.
#'
#' @param x counts in library 1: whole numbers from 0 to 2147483647.
#' @param y counts in library 2, likewise.
#' @param n1,n2 the library sizes: whole numbers, both greater than 0.
#' @param log.p if \code{TRUE}, the natural logarithms of the tails, finite
#'   and accurate where the tails themselves are below the smallest double.
#' @param test \code{"predictive"} (the default): the tails of \eqn{y'} given
#'   \eqn{x}, which depend on which library is library 1; \code{"binomial"}:
#'   the exact test conditional on \eqn{s = x + y}, \eqn{x' \sim
#'   Binomial(s, n1/(n1 + n2))}{x' ~ Binomial(s, n1/(n1 + n2))}, as
#'   \code{\link{binom.test}} (swapping the libraries swaps the tails).
#' @param dispersion \code{NULL}, or the dispersion \eqn{D} of the
#'   negative-binomial exact test conditional on \eqn{s}: each count
#'   gamma-Poisson with shapes \eqn{(n_i / \sqrt{n_1 n_2}) / D}{(n_i /
#'   sqrt(n1 n2)) / D}, so that \eqn{x' \mid s}{x' | s} is beta-binomial; at
#'   equal sizes edgeR's \code{exactTest} at that dispersion (0: the binomial
#'   test).
#' @return A data frame with one row an item and the columns \code{lower},
#'   \eqn{P(y' \le y \mid x)}{P(y' <= y | x)}, and \code{upper}, \eqn{P(y'
#'   \ge y \mid x)}{P(y' >= y | x)}.
#' @section Errors:
#'   A negative count or size, an empty library or sizes whose sum does not
#'   fit in 64 bits stop with the library's message, for example
#'   \dQuote{library sizes n1 = -1, n2 = 3 (given): a size is negative}.
#' @seealso \code{\link{interval}} for the counts that are not significant,
#'   \code{\link{quorvel_table}} for whole tables.
#' @examples
#' # an item counted 10 times in library 1 and 25 times in library 2 of twice
#' # its size
#' tails(10, 25, 1e6, 2e6)
#'
#' # recycled over y: the lower tail is pbeta(p, x + 1, y + 1)
#' t <- tails(10, 0:30, 1e6, 2e6)
#' all.equal(t$lower, pbeta(1/3, 11, 1:31))
#'
#' # far out in the tail: the logarithm where the tail underflows
#' tails(10, 3e5, 1, 1, log.p = TRUE)
#' @keywords distribution
#' @export

tails <- function(x, y, n1, n2, log.p = FALSE, test = "predictive", dispersion = NULL) {
  if (!is.logical(log.p) || length(log.p) != 1 || is.na(log.p))
    stop("log.p must be TRUE or FALSE", call. = FALSE)
  x <- as_counts(x, "x")
  y <- as_counts(y, "y")
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, y, n1, n2)
  choice <- test_choice(test, dispersion, missing(test))
  r <- .tails_kernel(x, y, n1, n2, n, log.p, choice$code, choice$d)
  if (nzchar(r$error)) stop(r$error)
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}

#' The Counts in Library 2 That Are Not Significant, Given a Count in Library 1
#'
#' For a count \code{x} in library 1, the counts \eqn{y} of library 2 from
#' \code{lower + 1} to \code{upper} are not significant at
#' \code{significance}: \code{lower} is the last count with \eqn{P(y' \le
#' lower \mid x)}{P(y' <= lower | x)} below \code{significance / 2} and
#' \code{upper} the first with \eqn{P(y' > upper \mid x)}{P(y' > upper | x)}
#' below it.
#'
#' The arguments are recycled to the length of the longest, as in
#' \code{\link{pbeta}}; an item with an \code{NA} argument has \code{NA}
#' bounds. A long call can be interrupted (Ctrl-C) between two items.
#'
#' @param x counts in library 1: whole numbers from 0 to 2147483647.
#' @param significance the two-sided significance, greater than 0 and less
#'   than 1.
#' @param n1,n2 the library sizes: whole numbers, both greater than 0.
#' @param test,dispersion the test, as for \code{\link{tails}}: its tails are
#'   the ones compared with \code{significance / 2}.
#' @return A data frame with the integer columns \code{lower} (\code{NA}
#'   where no count is significantly low, as for small \code{x}) and
#'   \code{upper} (\code{NA}, with a warning, where the upper bound would lie
#'   above 2147483647).
#' @section Errors:
#'   A significance outside (0, 1), or one so small that half of it is 0, and
#'   the refusals of \code{\link{tails}} stop with the library's message.
#' @seealso \code{\link{tails}}, \code{\link{quorvel_table}}.
#' @examples
#' # with libraries of equal size, counts of library 2 from lower + 1 to
#' # upper are consistent with x at the 5\% level
#' interval(c(0, 10, 100, 1000), 0.05, 1e6, 1e6)
#'
#' # the bounds are where the tails cross significance / 2
#' i <- interval(100, 0.05, 1, 1)
#' tails(100, c(i$lower, i$lower + 1), 1, 1)$lower
#' @keywords distribution
#' @export

interval <- function(x, significance, n1, n2, test = "predictive", dispersion = NULL) {
  x <- as_counts(x, "x")
  if (!is.numeric(significance))
    stop("significance must be numbers", call. = FALSE)
  significance <- as.double(significance)
  n1 <- as_sizes(n1, "n1")
  n2 <- as_sizes(n2, "n2")
  n <- recycled_length(x, significance, n1, n2)
  choice <- test_choice(test, dispersion, missing(test))
  r <- .interval_kernel(x, significance, n1, n2, n, choice$code, choice$d)
  if (nzchar(r$error)) stop(r$error)
  warn_items(r$no_upper_bound, rep_len(x, n), r$no_upper_bound_text, "its upper bound is NA")
  columns_frame(list(lower = r$lower, upper = r$upper), n)
}
