\name{interval}
\alias{interval}
\title{The Counts in Library 2 That Are Not Significant, Given a Count in Library 1}
\description{
  For a count \code{x} in library 1, the counts \eqn{y} of library 2 from
  \code{lower + 1} to \code{upper} are not significant at
  \code{significance}: \code{lower} is the last count with \eqn{P(y' \le
  lower \mid x)}{P(y' <= lower | x)} below \code{significance / 2} and
  \code{upper} the first with \eqn{P(y' > upper \mid x)}{P(y' > upper | x)}
  below it.
}
\usage{
interval(x, significance, n1, n2, test = "predictive", dispersion = NULL)
}
\arguments{
  \item{x}{counts in library 1: whole numbers from 0 to 2147483647.}
  \item{significance}{the two-sided significance, greater than 0 and less
    than 1.}
  \item{n1, n2}{the library sizes: whole numbers, both greater than 0.}
  \item{test, dispersion}{the test whose tails are compared with half the
    significance, as for \code{\link{tails}}.}
}
\details{
  The arguments are recycled to the length of the longest, as in
  \code{\link{pbeta}}; an item with an \code{NA} argument has \code{NA}
  bounds.
}
\value{
  A data frame with the integer columns \code{lower} (\code{NA} where no
  count is significantly low, as for small \code{x}) and \code{upper}
  (\code{NA}, with a warning, where the upper bound would lie above
  2147483647).
}
\section{Errors}{
  A significance outside (0, 1), or one so small that half of it is 0, and
  the refusals of \code{\link{tails}} stop with the library's message.
}
\seealso{\code{\link{tails}}, \code{\link{quorvel_table}}.}
\examples{
# with libraries of equal size, counts of library 2 from lower + 1 to
# upper are consistent with x at the 5\% level
interval(c(0, 10, 100, 1000), 0.05, 1e6, 1e6)

# the bounds are where the tails cross significance / 2
i <- interval(100, 0.05, 1, 1)
tails(100, c(i$lower, i$lower + 1), 1, 1)$lower
}
\keyword{distribution}
