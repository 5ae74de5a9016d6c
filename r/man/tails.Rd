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
tails(x, y, n1, n2, log.p = FALSE)
}
\arguments{
  \item{x}{counts in library 1: whole numbers from 0 to 2147483647.}
  \item{y}{counts in library 2, likewise.}
  \item{n1, n2}{the library sizes: whole numbers, both greater than 0.}
  \item{log.p}{if \code{TRUE}, the natural logarithms of the tails, finite
    and accurate where the tails themselves are below the smallest double.}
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
