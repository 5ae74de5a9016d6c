# quorvel_table(): the table tool's statistics of every item, for two count
# vectors, two columns of a count matrix or data frame, or two samples of
# an edgeR DGEList.

quorvel_table <- function(x, ...) UseMethod("quorvel_table")

norms <- c("total", "upper-quartile", "tmm")

quorvel_table.default <- function(x, y, n1 = NULL, n2 = NULL, significance = NULL, fdr = NULL,
                                  norm = "total", min_count = 0, threads = 1,
                                  test = "predictive", dispersion = NULL, ...) {
  if (missing(y)) stop("y is missing: give the counts of library 2", call. = FALSE)
  if (...length() > 0) stop("unknown arguments: ", paste(names(list(...)), collapse = ", "),
                            call. = FALSE)
  spec <- test_choice(test, dispersion, missing(test))
  table_of(x, y, n1, n2, significance, fdr, norm, min_count, threads,
           id = if (!is.null(names(x))) names(x) else names(y), sizes_source = "given",
           spec = spec)
}

quorvel_table.matrix <- function(x, columns = NULL, ...) {
  pair <- two_columns(x, columns, colnames(x), ncol(x))
  quorvel_table.default(x[, pair[1]], x[, pair[2]], ...)
}

quorvel_table.data.frame <- function(x, columns = NULL, ...) {
  pair <- two_columns(x, columns, names(x), ncol(x))
  ids <- if (.row_names_info(x) > 0) row.names(x) else NULL
  a <- x[[pair[1]]]
  b <- x[[pair[2]]]
  names(a) <- ids
  quorvel_table.default(a, b, ...)
}

# The two samples' counts, with their lib.size * norm.factors as the
# library sizes (rounded to whole numbers, which the library takes);
# dispersion = "common" tests at the DGEList's common.dispersion
# (estimateDisp's or estimateCommonDisp's).
quorvel_table.DGEList <- function(x, columns = NULL, ...) {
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
  index <- vapply(pair, function(p) if (is.character(p)) match(p, colnames(counts)) else p, 1)
  sizes <- x$samples$lib.size[index] * x$samples$norm.factors[index]
  a <- counts[, index[1]]
  b <- counts[, index[2]]
  args <- c(list(a, b), dots)
  args$test_missing <- is.null(dots$test)
  args$n1 <- round(sizes[1])
  args$n2 <- round(sizes[2])
  args$sizes_source <- "lib.size * norm.factors"
  do.call(dge_table, args)
}

dge_table <- function(x, y, n1, n2, significance = NULL, fdr = NULL, norm = "total",
                      min_count = 0, threads = 1, test = "predictive", dispersion = NULL,
                      test_missing = TRUE, sizes_source) {
  table_of(x, y, n1, n2, significance, fdr, norm, min_count, threads, id = names(x),
           sizes_source = sizes_source, spec = test_choice(test, dispersion, test_missing))
}

# The two columns of a matrix or data frame: those named (or numbered) by
# `columns`, or both columns of a two-column one.
two_columns <- function(x, columns, names, count) {
  if (is.null(columns)) {
    if (count != 2)
      stop(sprintf("the table has %d columns: give the two libraries' columns, as columns = c(\"A\", \"B\")",
                   count), call. = FALSE)
    return(1:2)
  }
  if (length(columns) != 2 || anyNA(columns))
    stop("columns must be two column names or numbers", call. = FALSE)
  for (column in columns) {
    known <- if (is.character(column)) column %in% names else
      is.numeric(column) && column == trunc(column) && column >= 1 && column <= count
    if (!known) stop(sprintf("columns: no column \"%s\" in the table", column), call. = FALSE)
  }
  columns
}

table_of <- function(x, y, n1, n2, significance, fdr, norm, min_count, threads, id,
                     sizes_source, spec = list(code = 0L, d = 0)) {
  if (!is.character(norm) || length(norm) != 1 || !norm %in% norms)
    stop(sprintf("norm must be one of %s", paste0("\"", norms, "\"", collapse = ", ")),
         call. = FALSE)
  min_count <- as.double(whole_numbers(single_number(min_count, "min_count"), "min_count", "counts",
                                       size_limit))
  x <- as_counts(x, "x")
  y <- as_counts(y, "y")
  if (length(x) != length(y)) stop("x and y must have the same length", call. = FALSE)
  if (anyNA(x) || anyNA(y)) stop("x, y: counts must not be NA", call. = FALSE)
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
  r <- .table_kernel(x, y, n1, n2, sizes_source, norm, significance, fdr, min_count,
                     as_threads(threads), spec$code, spec$d)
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
