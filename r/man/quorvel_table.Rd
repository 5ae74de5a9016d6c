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
              fdr = NULL, norm = "total", min_count = 0, threads = 1,
              test = "predictive", dispersion = NULL, ...)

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
  \item{fdr}{\code{NULL}, or the false-discovery rate (greater than 0 and
    less than 1) of calls by q-value: \code{change} is \code{"up"} or
    \code{"down"} where \code{q_value <= fdr}. With a significance too, the
    significance gives the bounds and \code{fdr} the calls.}
  \item{norm}{how the library sizes are scaled: \code{"total"} (as they
    are), \code{"upper-quartile"} or \code{"tmm"} (the trimmed mean of M
    values, as edgeR computes it).}
  \item{min_count}{items with \code{x + y < min_count} are left out of the
    Benjamini-Hochberg correction (their \code{q_value} is \code{NA});
    items with \code{x = y = 0} always are.}
  \item{threads}{the number of threads to compute on, 1 to 1024.}
  \item{test, dispersion}{the test, as for \code{\link{tails}}: every
    column (tails, q-values, bounds, calls) is then that test's. For a
    \code{DGEList}, \code{dispersion = "common"} tests at its
    \code{common.dispersion} (as \code{estimateDisp} sets it).}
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
  \code{n1}, \code{n2} and a \code{norm} other than \code{"total"} are
  refused with it.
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
  \item{q_value}{Benjamini-Hochberg over the items in the correction
    (\code{NA} for those left out).}
  \item{lower, upper}{with a significance: counts \eqn{y} from
    \code{lower + 1} to \code{upper} are not significant (\code{NA}: no lower
    bound, or no upper bound up to 2147483647, with a warning).}
  \item{change}{with a significance: \code{"down"} (\eqn{y \le
    lower}{y <= lower}), \code{"up"} (\eqn{y > upper}) or \code{"none"};
    with \code{fdr}: \code{"up"} or \code{"down"} where \code{q_value <=
    fdr} (up where \code{p_upper < p_lower}), else \code{"none"}.}
  \item{log2_fold_change}{\eqn{\log_2(y'/size_2) - \log_2(x'/size_1)}{log2(y'/size2)
    - log2(x'/size1)}, with \eqn{x' = x} and \eqn{y' = y} but a zero count
    taken as 0.5.}
  \item{log2_mean_cpm}{the mean of the two log2 counts per million,
    \eqn{(\log_2(x'/size_1) + \log_2(y'/size_2))/2 + \log_2(10^6)}{(log2(x'/size1)
    + log2(y'/size2))/2 + log2(10^6)}.}
  \item{log10_p}{\eqn{\log_{10}}{log10} of \code{p_two_sided}.}
  The attributes \code{n1} and \code{n2} hold the library sizes given or
  counted, \code{size1} and \code{size2} the sizes in use (scaled by
  \code{norm}).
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

# calls by q-value, sizes by TMM, items with fewer than 5 counts left out
r <- quorvel_table(counts, fdr = 0.05, norm = "tmm", min_count = 5)
r[, c("id", "q_value", "change", "log2_fold_change")]
c(attr(r, "size1"), attr(r, "size2"))

if (requireNamespace("edgeR", quietly = TRUE)) {
  d <- edgeR::DGEList(counts)
  head(quorvel_table(d, significance = 0.05))
}
}
\keyword{htest}
