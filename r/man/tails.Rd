\name{tails}
\alias{tails}
\title{Exact Tails of an Item's Count in Library 2, Given Its Count in Library 1}
\description{
  With library sizes \code{n1} and \code{n2} and \eqn{p = n1 / (n1 + n2)},
  the count \eqn{y'} of an item in library 2, given its count \eqn{x} in
  library 1, has the tails
  \deqn{P(y' \le y \mid x) = I_p(x + 1, y + 1), \quad
        P(y' \ge y \mid x) = I_{1-p}(y, x + 1)}{P(y' <= y | x) = I_p(x + 1, y + 1),
        P(y' >= y | x) = I_(1-p)(y, x + 1)}
  (\eqn{I} the regularized incomplete beta function; the second tail is 1
  for \eqn{y = 0}). \code{tails} computes both for every item, as the
  \command{quorvel-table} command does.
}
\usage{
tails(x, y, n1, n2, log.p = FALSE, test = "predictive", dispersion = NULL)
}
\arguments{
  \item{x}{counts in library 1: whole numbers from 0 to 2147483647.}
  \item{y}{counts in library 2, likewise.}
  \item{n1, n2}{the library sizes: whole numbers, both greater than 0.}
  \item{log.p}{if \code{TRUE}, the natural logarithms of the tails, finite
    and accurate where the tails themselves are below the smallest double.}
  \item{test}{\code{"predictive"} (the default: the tails of \eqn{y'} given
    \eqn{x}, which depend on which library is library 1) or
    \code{"binomial"}: the exact test conditional on \eqn{s = x + y}, with
    \eqn{x' \sim Binomial(s, p)}{x' ~ Binomial(s, p)}, lower tail
    \eqn{P(x' \ge x \mid s)}{P(x' >= x | s)} and upper tail
    \eqn{P(x' \le x \mid s)}{P(x' <= x | s)}, as \code{\link{binom.test}}'s
    (swapping the libraries swaps them exactly). The predictive upper tail
    is the binomial test's; its lower tail is that test's at \eqn{x + 1}.}
  \item{dispersion}{\code{NULL}, or the dispersion \eqn{D} (0, or from
    1e-10 to 1e10) of the negative-binomial exact test conditional on
    \eqn{s}: each count gamma-Poisson with gamma shapes \eqn{a_i = (n_i /
    \sqrt{n_1 n_2}) / D}{a_i = (n_i / sqrt(n1 n2)) / D} (one gamma scale),
    so that \eqn{x' \mid s \sim BetaBinomial(s, a_1, a_2)}{x' | s ~
    BetaBinomial(s, a_1, a_2)}; at equal sizes \eqn{a_1 = a_2 = 1/D}, the
    distribution of edgeR's \code{exactTest} at that dispersion. 0 is the
    binomial test. The biological coefficient of variation is
    \eqn{\sqrt{D}}{sqrt(D)}: about 0.4 for human samples, 0.1 for
    genetically identical model organisms, 0.01 for technical replicates.}
}
\details{
  The arguments are recycled to the length of the longest, as in
  \code{\link{pbeta}}; the result is empty if one of them is. An item with
  an \code{NA} argument has \code{NA} tails.
}
\value{
  A data frame with one row an item and the columns \code{lower}, \eqn{P(y'
  \le y \mid x)}{P(y' <= y | x)}, and \code{upper}, \eqn{P(y' \ge y \mid
  x)}{P(y' >= y | x)}.
}
\section{Errors}{
  A negative count or size, an empty library or sizes whose sum does not
  fit in 64 bits stop with the library's message, for example
  \dQuote{library sizes n1 = -1, n2 = 3 (given): a size is negative}.
}
\seealso{
  \code{\link{interval}} for the counts that are not significant,
  \code{\link{quorvel_table}} for whole tables.
}
\examples{
# an item counted 10 times in library 1 and 25 times in library 2 of twice
# its size
tails(10, 25, 1e6, 2e6)

# recycled over y: the lower tail is pbeta(p, x + 1, y + 1)
t <- tails(10, 0:30, 1e6, 2e6)
all.equal(t$lower, pbeta(1/3, 11, 1:31))

# far out in the tail: the logarithm where the tail underflows
tails(10, 3e5, 1, 1, log.p = TRUE)
}
\keyword{distribution}
