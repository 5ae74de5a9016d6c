# Checks and conversions of the arguments, before the kernels see them.
# Refusals that the library words (negative counts and sizes, empty
# libraries, a significance outside (0, 1)) are left to the library, so that
# R stops with its message.

count_max <- 2147483647
size_limit <- 2^62  # sizes of this magnitude are exact doubles and int64s

# Whole numbers (or NA) within +-limit, as R numbers; otherwise an error
# naming the argument.
whole_numbers <- function(value, name, what, limit) {
  if (!is.numeric(value))
    stop(sprintf("%s: %s must be numbers, not %s", name, what, class(value)[1]), call. = FALSE)
  if (is.integer(value)) return(value)
  v <- value[!is.na(value)]
  if (any(v != trunc(v) | abs(v) > limit))
    stop(sprintf("%s: %s must be whole numbers up to %.0f", name, what, limit), call. = FALSE)
  value
}

# Counts as R integers (what the library reads), NA kept.
as_counts <- function(value, name) {
  value <- whole_numbers(value, name, "counts", count_max)
  if (is.integer(value)) value else as.integer(value)
}

# Library sizes as doubles (the kernels convert them to 64-bit integers).
as_sizes <- function(value, name) as.double(whole_numbers(value, name, "library sizes", size_limit))

# One number, or NULL.
single_number <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1 || is.na(value))
    stop(sprintf("%s must be one number", name), call. = FALSE)
  as.double(value)
}

# The threads: by default those the process may run on (its CPU affinity
# and cgroup quota), as every front end counts them.
as_threads <- function(threads) {
  if (is.null(threads)) return(.default_threads())
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) ||
      threads != trunc(threads) || threads < 1 || threads > 1024)
    stop("threads must be a whole number from 1 to 1024", call. = FALSE)
  as.integer(threads)
}

# The length that recycling gives: 0 if any argument is empty, else the longest.
recycled_length <- function(...) {
  lengths <- vapply(list(...), length, numeric(1))
  n <- if (any(lengths == 0)) 0 else max(lengths)
  if (n > .Machine$integer.max)
    stop("more than 2147483647 items", call. = FALSE)
  as.integer(n)
}

# One warning for the items of `items` (indices), with their x values.
warn_items <- function(items, x, text, consequence) {
  if (length(items) == 0) return(invisible())
  xs <- unique(x[items])
  shown <- paste(utils::head(xs, 5), collapse = ", ")
  if (length(xs) > 5) shown <- paste0(shown, ", ...")
  warning(sprintf("%s for x = %s (%d item%s); %s", text, shown, length(items),
                  if (length(items) == 1) "" else "s", consequence), call. = FALSE)
}

# A data.frame of the columns of `columns` without data.frame()'s checks
# and copies (tables can have millions of rows).
columns_frame <- function(columns, n) {
  structure(columns, class = "data.frame", row.names = .set_row_names(n))
}
