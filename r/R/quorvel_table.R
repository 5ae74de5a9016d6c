# quorvel_table(): the table tool's statistics of every item, for two count
# vectors, two columns of a count matrix or data frame, or two samples of
# an edgeR DGEList.

#' The Statistics of Every Item of a Table Counted in Two Libraries
#'
#' The columns of the \command{quorvel-table} command for every item: the two
#' tails of its count in library 2 given its count in library 1, the
#' two-sided p-value, its Benjamini-Hochberg q-value and, with a
#' significance, the interval of counts that are not significant and the
#' call it gives.
#'
#' Two vectors that both have names are paired by name (\code{y} taken in
#' the order of \code{x}); names in one and not in the other are refused
#' (\code{unname} one of them to pair them by position). A matrix or data
#' frame gives its two columns as \code{x} and \code{y} and its row names as
#' the identifiers; the same column for both libraries is refused, and a
#' column named as featureCounts names its annotation columns (Chr, Start,
#' End, Strand, Length) is taken with a warning. A \code{DGEList} gives the
#' counts of its two samples and, as the sizes in use, their \code{lib.size
#' * norm.factors} as they are (not rounded; the attributes \code{n1} and
#' \code{n2} hold them rounded); \code{n1}, \code{n2} and a \code{norm} other
#' than \code{"total"} are refused with it. A \code{SummarizedExperiment}
#' gives the two columns of one of its assays.
#'
#' With \code{groups} (a matrix), or for a \code{DGEList} whose
#' \code{samples$group} has two levels or more (and no \code{columns}), two
#' groups of replicate libraries are compared, as \command{quorvel-table
#' -groups} compares them: the sizes (column totals, or \code{norm} over all
#' the libraries together; a DGEList's \code{lib.size * norm.factors}), every
#' library moved to the common size (the geometric mean of the sizes) by
#' quantile-adjusted pseudo-counts, the dispersion (the common one by
#' conditional maximum likelihood; with \code{"tagwise"} each item's own,
#' shrunk towards the moving-average trend with 10 prior degrees of freedom,
#' as edgeR's \code{estimateCommonDisp} and \code{estimateTagwiseDisp} with
#' their defaults), and the negative-binomial exact test of the two groups'
#' sums of pseudo-counts at each item's dispersion. A DGEList's first two
#' groups are compared, as edgeR's \code{exactTest} compares them, at the
#' dispersions it holds: its \code{tagwise.dispersion}, else its
#' \code{common.dispersion}; without either they are estimated from the
#' libraries of all its groups, as edgeR estimates them (further groups
#' serve the estimates, and the first two are compared at the common size
#' of their libraries, as \code{exactTest} compares them).
#'
#' Items whose identifiers are a counting program's summary lines
#' (htseq-count's \code{__no_feature}, \code{__ambiguous},
#' \code{__too_low_aQual}, \code{__not_aligned},
#' \code{__alignment_not_unique}; STAR's \code{N_unmapped},
#' \code{N_multimapping}, \code{N_noFeature}, \code{N_ambiguous}) count
#' reads, not items: they are left out, with a warning, as
#' \command{quorvel-table} leaves them out.
#'
#' The computation runs on threads of its own while R waits for it: Ctrl-C
#' interrupts the call at once (the threads then end their work in the
#' background).
#'
#' @param x counts in library 1 (whole numbers from 0 to 2147483647, no
#'   \code{NA}); or a count matrix or data frame; or an edgeR
#'   \code{DGEList}; or a \code{SummarizedExperiment}.
#' @param y counts in library 2, as many as \code{x}.
#' @param n1,n2 the library sizes, whole numbers from 0 (negative sizes are
#'   refused); by default the column totals, \code{sum(x)} and \code{sum(y)}.
#' @param significance \code{NULL}, or the significance (greater than 0 and
#'   less than 1) of the columns \code{lower}, \code{upper} and
#'   \code{change}.
#' @param fdr \code{NULL}, or the false-discovery rate (greater than 0 and
#'   less than 1) of calls by q-value: \code{change} is \code{"up"} or
#'   \code{"down"} where \code{q_value <= fdr}. With a significance too, the
#'   significance gives the bounds and \code{fdr} the calls.
#' @param norm how the library sizes are scaled: \code{"total"} (as they
#'   are), \code{"upper-quartile"} or \code{"tmm"} (the trimmed mean of M
#'   values, as edgeR computes it).
#' @param min_count items with \code{x + y < min_count} are left out of the
#'   Benjamini-Hochberg correction (their \code{q_value} is \code{NA});
#'   items with \code{x = y = 0} always are.
#' @param threads the number of threads to compute on, 1 to 1024; by
#'   default (\code{NULL}) the processors the process may run on: those of
#'   its CPU affinity, or fewer where its cgroup's CPU quota allows fewer.
#' @param test,dispersion the test, as for \code{\link{tails}}: a
#'   dispersion gives the negative-binomial exact test; for a DGEList,
#'   \code{dispersion = "common"} takes its \code{common.dispersion}.
#' @param columns the two libraries' columns of the matrix, data frame,
#'   \code{DGEList} or \code{SummarizedExperiment} (sample names or numbers;
#'   a factor by its labels); may be left out when there are only two.
#' @param groups for a matrix, the libraries of the two groups to compare:
#'   a list of two vectors of column names or numbers, each of one column or
#'   more, none in both. \code{dispersion} is then \code{"tagwise"} (the
#'   default), \code{"common"} or one dispersion above 0 for every item
#'   (needed where a group has one library); for a DGEList also one an item.
#' @param \dots for the methods, the arguments of the default method.
#' @return A data frame with one row an item, in the order of the input, and
#'   the columns as \command{quorvel-table} writes them:
#'   \item{id}{the names of \code{x} (or \code{y}), or the row names, where
#'     there are any.}
#'   \item{x, y}{the counts.}
#'   \item{p_lower}{\eqn{P(y' \le y \mid x)}{P(y' <= y | x)}.}
#'   \item{p_upper}{\eqn{P(y' \ge y \mid x)}{P(y' >= y | x)}.}
#'   \item{p_two_sided}{\eqn{\min(1, 2 \min(p_{lower}, p_{upper}))}{min(1, 2
#'     min(p_lower, p_upper))}.}
#'   \item{q_value}{Benjamini-Hochberg over the items in the correction
#'     (\code{NA} for those left out).}
#'   \item{lower, upper}{with a significance: counts \eqn{y} from
#'     \code{lower + 1} to \code{upper} are not significant (\code{NA}: no
#'     lower bound, or no upper bound up to 2147483647, with a warning).}
#'   \item{change}{with a significance: \code{"down"} (\eqn{y \le
#'     lower}{y <= lower}), \code{"up"} (\eqn{y > upper}) or \code{"none"};
#'     with \code{fdr}: \code{"up"} or \code{"down"} where \code{q_value <=
#'     fdr} (up where \code{p_upper < p_lower}), else \code{"none"}.}
#'   \item{log2_fold_change}{\eqn{\log_2(y'/size_2) -
#'     \log_2(x'/size_1)}{log2(y'/size2) - log2(x'/size1)}, with \eqn{x' =
#'     x} and \eqn{y' = y} but a zero count taken as 0.5.}
#'   \item{log2_mean_cpm}{the mean of the two log2 counts per million,
#'     \eqn{(\log_2(x'/size_1) + \log_2(y'/size_2))/2 +
#'     \log_2(10^6)}{(log2(x'/size1) + log2(y'/size2))/2 + log2(10^6)}.}
#'   \item{log10_p}{\eqn{\log_{10}}{log10} of \code{p_two_sided}.}
#'   With groups, \code{x} and \code{y} are the two groups' sums of
#'   pseudo-counts (rounded), there are no \code{lower} and \code{upper},
#'   \code{change} comes with \code{fdr}, and a last column
#'   \code{dispersion} holds the dispersion each item was tested at; the
#'   attributes \code{sizes} (each library's), \code{common_size} and
#'   \code{common_dispersion} (\code{NA} with a dispersion given), and for
#'   a DGEList \code{groups}, the two levels compared.
#'   Otherwise the attributes \code{n1} and \code{n2} hold the library sizes given or
#'   counted, \code{size1} and \code{size2} the sizes in use (scaled by
#'   \code{norm}). \code{\link{top_items}} sorts the items by p-value.
#' @section Errors:
#'   Refusals of the sizes and the significance stop with the library's
#'   message, as \command{quorvel-table} words it: for example
#'   \dQuote{library sizes n1 = 15, n2 = 0 (column totals): library 2 is
#'   empty}.
#' @seealso \code{\link{tails}}, \code{\link{interval}},
#'   \code{\link{top_items}}.
#' @examples
#' counts <- cbind(ctrl = c(a = 5, b = 10, c = 0, d = 100, e = 7),
#'                 treat = c(12, 2, 0, 140, 3))
#' quorvel_table(counts, significance = 0.05)
#'
#' # two vectors with library sizes of their own, on two threads
#' quorvel_table(c(10, 200, 3), c(30, 150, 9), n1 = 1e6, n2 = 1.2e6,
#'               threads = 2)
#'
#' # named vectors are paired by name, whatever their order
#' quorvel_table(c(a = 5, b = 10), c(b = 2, a = 12), threads = 1)
#'
#' # calls by q-value, sizes by TMM, items with fewer than 5 counts left out
#' r <- quorvel_table(counts, fdr = 0.05, norm = "tmm", min_count = 5)
#' r[, c("id", "q_value", "change", "log2_fold_change")]
#' c(attr(r, "size1"), attr(r, "size2"))
#'
#' if (requireNamespace("edgeR", quietly = TRUE)) {
#'     d <- edgeR::DGEList(counts)
#'     head(quorvel_table(d, significance = 0.05, threads = 1))
#' }
#' # two groups of three replicates, at their tagwise dispersions
#' set.seed(1)
#' reps <- matrix(rnbinom(600, mu = 50, size = 10), 100,
#'                dimnames = list(paste0("g", 1:100), c("a1", "a2", "a3", "b1", "b2", "b3")))
#' g <- quorvel_table(reps, groups = list(c("a1", "a2", "a3"), c("b1", "b2", "b3")),
#'                    fdr = 0.05, threads = 1)
#' head(g)
#' attr(g, "common_dispersion")
#' if (requireNamespace("edgeR", quietly = TRUE)) {
#'     d <- edgeR::DGEList(reps, group = rep(c("a", "b"), each = 3))
#'     head(quorvel_table(d, threads = 1))
#' }
#' if (requireNamespace("SummarizedExperiment", quietly = TRUE)) {
#'     se <- SummarizedExperiment::SummarizedExperiment(
#'         assays = list(counts = counts))
#'     top_items(quorvel_table(se, threads = 1), n = 3)
#' }
#' @keywords htest
#' @export
quorvel_table <- function(x, ...) UseMethod("quorvel_table")

norms <- c("total", "upper-quartile", "tmm")

#' @rdname quorvel_table
#' @export
quorvel_table.default <- function(x, y, n1 = NULL, n2 = NULL, significance = NULL, fdr = NULL,
                                  norm = "total", min_count = 0, threads = NULL,
                                  test = "predictive", dispersion = NULL, ...) {
  if (missing(y)) stop("y is missing: give the counts of library 2", call. = FALSE)
  if (...length() > 0) stop("unknown arguments: ", paste(names(list(...)), collapse = ", "),
                            call. = FALSE)
  choice <- test_choice(test, dispersion, missing(test))
  pair <- paired_by_name(x, y)
  table_of(pair$x, pair$y, n1, n2, significance, fdr, norm, min_count, threads,
           id = pair$id, sizes_source = "given", choice = choice)
}

#' @rdname quorvel_table
#' @export
quorvel_table.matrix <- function(x, columns = NULL, groups = NULL, ...) {
  if (!is.null(groups)) {
    if (!is.null(columns)) stop("give columns or groups, not both", call. = FALSE)
    return(matrix_groups(x, groups, ...))
  }
  pair <- two_columns(x, columns, colnames(x), ncol(x))
  quorvel_table.default(x[, pair[1]], x[, pair[2]], ...)
}

#' @rdname quorvel_table
#' @export
quorvel_table.data.frame <- function(x, columns = NULL, ...) {
  pair <- two_columns(x, columns, names(x), ncol(x))
  ids <- if (.row_names_info(x) > 0) row.names(x) else NULL
  a <- x[[pair[1]]]
  b <- x[[pair[2]]]
  names(a) <- ids
  quorvel_table.default(a, b, ...)
}

# The two samples' counts, with their lib.size * norm.factors as the
# sizes in use, as they are (their whole values in messages and n1, n2);
# dispersion = "common" tests at the DGEList's common.dispersion
# (estimateDisp's or estimateCommonDisp's).
#' @rdname quorvel_table
#' @export
quorvel_table.DGEList <- function(x, columns = NULL, ...) {
  if (is.null(columns) && nlevels(droplevels(as.factor(x$samples$group))) >= 2)
    return(dge_groups(x, ...))
  dots <- list(...)
  if (identical(dots$dispersion, "common")) {
    if (is.null(x$common.dispersion))
      stop("dispersion = \"common\": the DGEList has no common.dispersion (estimateDisp sets it)",
           call. = FALSE)
    dots$dispersion <- x$common.dispersion
  }
  if (!is.null(dots$n1) || !is.null(dots$n2))
    stop("a DGEList has its library sizes: lib.size * norm.factors", call. = FALSE)
  if (!is.null(dots$norm) && !identical(dots$norm, "total"))
    stop("a DGEList has its normalisation: norm.factors (leave norm = \"total\")", call. = FALSE)
  counts <- x$counts
  pair <- two_columns(counts, columns, colnames(counts), ncol(counts))
  index <- pair
  sizes <- x$samples$lib.size[index] * x$samples$norm.factors[index]
  a <- counts[, index[1]]
  b <- counts[, index[2]]
  args <- c(list(a, b), dots)
  args$test_missing <- is.null(dots$test)
  args$n1 <- round(sizes[1])
  args$n2 <- round(sizes[2])
  args$sizes <- sizes
  args$sizes_source <- "lib.size * norm.factors"
  do.call(dge_table, args)
}

dge_table <- function(x, y, n1, n2, significance = NULL, fdr = NULL, norm = "total",
                      min_count = 0, threads = NULL, test = "predictive", dispersion = NULL,
                      test_missing = TRUE, sizes, sizes_source) {
  table_of(x, y, n1, n2, significance, fdr, norm, min_count, threads, id = names(x),
           sizes_source = sizes_source, choice = test_choice(test, dispersion, test_missing),
           sizes = sizes)
}

# The two columns of a matrix or data frame, as numbers: those named (or
# numbered) by `columns` (a factor by its labels), or both columns of a
# two-column one; two different columns, with a warning for a name that
# featureCounts gives an annotation column.
two_columns <- function(x, columns, names, count) {
  if (is.null(columns)) {
    if (count != 2)
      stop(sprintf("the table has %d columns: give the two libraries' columns, as columns = c(\"A\", \"B\")",
                   count), call. = FALSE)
    return(1:2)
  }
  if (is.factor(columns)) columns <- as.character(columns)
  if (length(columns) != 2 || anyNA(columns))
    stop("columns must be two column names or numbers", call. = FALSE)
  index <- integer(2)
  for (k in 1:2) {
    column <- columns[[k]]
    known <- if (is.character(column)) column %in% names else
      is.numeric(column) && column == trunc(column) && column >= 1 && column <= count
    if (!known) stop(sprintf("columns: no column \"%s\" in the table", column), call. = FALSE)
    index[k] <- if (is.character(column)) match(column, names) else as.integer(column)
  }
  check_two_columns(index, names)
  index
}

table_of <- function(x, y, n1, n2, significance, fdr, norm, min_count, threads, id,
                     sizes_source, choice = list(code = 0L, d = 0), sizes = c(NA_real_, NA_real_)) {
  if (!is.character(norm) || length(norm) != 1 || !norm %in% norms)
    stop(sprintf("norm must be one of %s", paste0("\"", norms, "\"", collapse = ", ")),
         call. = FALSE)
  min_count <- as.double(whole_numbers(single_number(min_count, "min_count"), "min_count", "counts",
                                       size_limit))
  x <- unname(as_counts(x, "x"))
  y <- unname(as_counts(y, "y"))
  if (length(x) != length(y)) stop("x and y must have the same length", call. = FALSE)
  if (anyNA(x) || anyNA(y)) stop("x, y: counts must not be NA", call. = FALSE)
  if (!is.null(id)) {
    items <- !summary_ids(id)
    if (!all(items)) {
      x <- x[items]
      y <- y[items]
      id <- id[items]
    }
  }
  if (is.null(n1) != is.null(n2)) stop("give both library sizes n1 and n2, or neither", call. = FALSE)
  if (is.null(n1)) {
    n1 <- n2 <- NA_real_
    sizes_source <- ""
  } else {
    n1 <- as_sizes(single_number(n1, "n1"), "n1")
    n2 <- as_sizes(single_number(n2, "n2"), "n2")
  }
  interval <- !is.null(significance)
  significance <- if (interval) single_number(significance, "significance") else NA_real_
  fdr <- if (is.null(fdr)) NA_real_ else single_number(fdr, "fdr")
  r <- .table_kernel(x, y, n1, n2, sizes[1], sizes[2], sizes_source, norm, significance, fdr,
                     min_count, as_threads(threads), choice$code, choice$d)
  if (nzchar(r$error)) stop(r$error, call. = FALSE)
  warn_items(r$tails_failed, x, r$no_convergence_text, "their probabilities are NA")
  warn_items(r$interval_failed, x, paste(r$no_convergence_text, "in the interval scan"),
             "their bounds are NA")
  warn_items(r$no_upper_bound, x, r$no_upper_bound_text, "their upper bounds are NA")
  columns <- list(x = x, y = y, p_lower = r$p_lower, p_upper = r$p_upper,
                  p_two_sided = r$p_two_sided, q_value = r$q_value)
  if (!is.null(id)) columns <- c(list(id = as.character(id)), columns)
  if (interval) columns <- c(columns, list(lower = r$lower, upper = r$upper))
  if (!is.null(r$change)) columns$change <- r$change
  columns <- c(columns, list(log2_fold_change = r$log2_fold_change,
                             log2_mean_cpm = r$log2_mean_cpm, log10_p = r$log10_p))
  out <- columns_frame(columns, length(x))
  for (size in c("n1", "n2", "size1", "size2")) attr(out, size) <- r[[size]]
  out
}
