\name{quorvel_table}
\alias{quorvel_table}
\alias{quorvel_table.default}
\alias{quorvel_table.matrix}
\alias{quorvel_table.data.frame}
\alias{quorvel_table.DGEList}
\title{The Statistics of Every Item of a Table Counted in Two Libraries}
\description{
  The columns of the \command{quorvel-table} command for every item: the two
  tails of its count in library 2 given its count in library 1, the
  two-sided p-value, its Benjamini-Hochberg q-value and, with a
  significance, the interval of counts that are not significant and the
  call it gives.
}
\usage{
quorvel_table(x, ...)

\method{quorvel_table}{default}(x, y, n1 = NULL, n2 = NULL, significance = NULL,
              fdr = NULL, norm = "total", min_count = 0, threads = 1, ...)

\method{quorvel_table}{matrix}(x, columns = NULL, ...)

\method{quorvel_table}{data.frame}(x, columns = NULL, ...)

\method{quorvel_table}{DGEList}(x, columns = NULL, ...)
}
\arguments{
  \item{x}{counts in library 1 (whole numbers from 0 to 2147483647, no
    \code{NA}); or a count matrix or data frame; or an edgeR \code{DGEList}.}
  \item{y}{counts in library 2, as many as \code{x}.}
  \item{n1, n2}{the library sizes; by default the column totals,
    \code{sum(x)} and \code{sum(y)}.}
  \item{significance}{\code{NULL}, or the significance (greater than 0 and
    less than 1) of the columns \code{lower}, \code{upper} and \code{change}.}
  \item{fdr, norm, min_count}{not available in this version: values other
    than the defaults stop with an error.}
  \item{threads}{the number of threads to compute on, 1 to 1024.}
  \item{columns}{the two libraries' columns of the matrix, data frame or
    \code{DGEList} (sample names or numbers); may be left out when there are
    only two.}
  \item{\dots}{for the methods, the arguments of the default method.}
}
\details{
  A matrix or data frame gives its two columns as \code{x} and \code{y} and
  its row names as the identifiers. A \code{DGEList} gives the counts of
  its two samples and, as the library sizes, their \code{lib.size *
  norm.factors} rounded to whole numbers (the library takes whole sizes);
  \code{n1} and \code{n2} are refused with it.
}
\value{
  A data frame with one row an item, in the order of the input, and the
  columns as \command{quorvel-table} writes them:
  \item{id}{the names of \code{x} (or \code{y}), or the row names, where
    there are any.}
  \item{x, y}{the counts.}
  \item{p_lower}{\eqn{P(y' \le y \mid x)}{P(y' <= y | x)}.}
  \item{p_upper}{\eqn{P(y' \ge y \mid x)}{P(y' >= y | x)}.}
  \item{p_two_sided}{\eqn{\min(1, 2 \min(p_{lower}, p_{upper}))}{min(1, 2
    min(p_lower, p_upper))}.}
  \item{q_value}{Benjamini-Hochberg over all items.}
  \item{lower, upper}{with a significance: counts \eqn{y} from
    \code{lower + 1} to \code{upper} are not significant (\code{NA}: no lower
    bound, or no upper bound up to 2147483647, with a warning).}
  \item{change}{with a significance: \code{"down"} (\eqn{y \le
    lower}{y <= lower}), \code{"up"} (\eqn{y > upper}) or \code{"none"}.}
  The attributes \code{n1} and \code{n2} hold the library sizes used.
}
\section{Errors}{
  Refusals of the sizes and the significance stop with the library's
  message, as \command{quorvel-table} words it: for example
  \dQuote{library sizes n1 = 15, n2 = 0 (column totals): library 2 is empty}.
}
\seealso{\code{\link{tails}}, \code{\link{interval}}.}
\examples{
counts <- cbind(ctrl = c(a = 5, b = 10, c = 0, d = 100, e = 7),
                treat = c(12, 2, 0, 140, 3))
quorvel_table(counts, significance = 0.05)

# two vectors with library sizes of their own, on two threads
quorvel_table(c(10, 200, 3), c(30, 150, 9), n1 = 1e6, n2 = 1.2e6, threads = 2)

if (requireNamespace("edgeR", quietly = TRUE)) {
  d <- edgeR::DGEList(counts)
  head(quorvel_table(d, significance = 0.05))
}
}
\keyword{htest}
