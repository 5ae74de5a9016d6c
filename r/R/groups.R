# Replicate groups: quorvel_table() on a count matrix with groups, and on
# a DGEList whose samples$group has two levels or more (the first two
# compared, as edgeR's exactTest compares them).

# The libraries of the two groups as column numbers, each group one column
# or more (names or numbers), none in both.
group_columns <- function(groups, names, count) {
  if (!is.list(groups) || length(groups) != 2)
    stop("groups must be a list of two groups of columns, as list(c(\"a1\", \"a2\"), c(\"b1\", \"b2\"))",
         call. = FALSE)
  index <- lapply(seq_len(2), function(k) {
    g <- groups[[k]]
    if (is.factor(g)) g <- as.character(g)
    if (length(g) == 0 || anyNA(g))
      stop(sprintf("groups: group %d has no columns", k), call. = FALSE)
    at <- if (is.character(g)) match(g, names) else
      ifelse(is.numeric(g) & g == trunc(g) & g >= 1 & g <= count, as.integer(g), NA_integer_)
    if (anyNA(at))
      stop(sprintf("groups: group %d's \"%s\": no such column in the table (its columns: %s)", k,
                   g[is.na(at)][1], paste(names, collapse = ", ")), call. = FALSE)
    at
  })
  both <- intersect(index[[1]], index[[2]])
  if (length(both) > 0)
    stop(sprintf("groups: column \"%s\" is in both groups",
                 if (is.null(names)) both[1] else names[both[1]]), call. = FALSE)
  for (k in seq_len(2))
    if (anyDuplicated(index[[k]]))
      stop(sprintf("groups: group %d names a column twice", k), call. = FALSE)
  index
}

dispersion_codes <- c(tagwise = 0L, common = 1L)

# The kernel's dispersion: code 0 tagwise, 1 common, 2 given (one for all
# the items, or one an item).
dispersion_choice_of <- function(dispersion, index, items) {
  if (is.character(dispersion)) {
    if (length(dispersion) != 1 || !dispersion %in% names(dispersion_codes))
      stop("dispersion must be \"tagwise\", \"common\" or a number above 0", call. = FALSE)
    for (k in seq_len(2))
      if (length(index[[k]]) == 1)
        stop(sprintf(paste("groups: group %d has one library, so its variation cannot be estimated:",
                           "give a dispersion, as dispersion = 0.16 (edgeR's guide suggests a BCV",
                           "of 0.4 for human samples, 0.1 for genetically identical organisms)"), k),
             call. = FALSE)
    return(list(code = dispersion_codes[[dispersion]], given = 0, item_d = numeric(0)))
  }
  if (!is.numeric(dispersion) || !length(dispersion) %in% c(1, items) || anyNA(dispersion))
    stop("dispersion must be \"tagwise\", \"common\", one number above 0 or one an item", call. = FALSE)
  if (!all(dispersion > 0))
    stop("dispersion: the group test needs a dispersion above 0", call. = FALSE)
  if (length(dispersion) == 1 && items != 1)
    return(list(code = 2L, given = as.double(dispersion), item_d = numeric(0)))
  list(code = 2L, given = 0, item_d = as.double(dispersion))
}

# The group table of the libraries `index` (a list of two vectors of
# column numbers, or more: the first two compared, all estimated from) of `counts`; dispersion "tagwise", "common", one number
# above 0, or one an item; sizes NULL (by norm) or each library's.
group_table_of <- function(counts, index, dispersion, fdr, norm, min_count, threads,
                           sizes = NULL, names = colnames(counts)) {
  if (!is.character(norm) || length(norm) != 1 || !norm %in% norms)
    stop(sprintf("norm must be one of %s", paste0("\"", norms, "\"", collapse = ", ")),
         call. = FALSE)
  min_count <- as.double(whole_numbers(single_number(min_count, "min_count"), "min_count", "counts",
                                       size_limit))
  fdr <- if (is.null(fdr)) 0 else single_number(fdr, "fdr")
  columns <- unlist(index)
  group <- rep(seq_along(index) - 1L, lengths(index))
  m <- counts[, columns, drop = FALSE]
  if (!is.integer(m)) {
    m <- whole_numbers(m, "counts", "counts", count_max)
    storage.mode(m) <- "integer"
  }
  if (anyNA(m)) stop("counts must not be NA", call. = FALSE)
  ids <- rownames(counts)
  if (!is.null(ids)) {
    items <- !summary_ids(ids)
    if (!all(items)) {
      m <- m[items, , drop = FALSE]
      ids <- ids[items]
      if (length(dispersion) > 1) dispersion <- dispersion[items]
    }
  }
  choice <- dispersion_choice_of(dispersion, index, nrow(m))
  r <- .group_kernel(m, group, norm, choice$code, choice$given, choice$item_d,
                     if (is.null(sizes)) numeric(0) else as.double(sizes[columns]), fdr, min_count,
                     as_threads(threads))
  if (nzchar(r$error)) {
    if (r$empty)
      stop(sprintf("groups: library \"%s\" counts nothing",
                   if (is.null(names)) columns[r$empty_library] else names[columns[r$empty_library]]),
           call. = FALSE)
    stop("groups: ", r$error, call. = FALSE)
  }
  out <- list(x = r$x, y = r$y, p_lower = r$p_lower, p_upper = r$p_upper,
              p_two_sided = r$p_two_sided, q_value = r$q_value)
  if (!is.null(ids)) out <- c(list(id = ids), out)
  if (!is.null(r$change)) out$change <- r$change
  out <- c(out, list(log2_fold_change = r$log2_fold_change, log2_mean_cpm = r$log2_mean_cpm,
                     log10_p = r$log10_p, dispersion = r$dispersion))
  out <- columns_frame(out, nrow(m))
  attr(out, "sizes") <- stats::setNames(r$sizes, names[columns])
  attr(out, "common_size") <- r$common_size
  attr(out, "common_dispersion") <- r$common_dispersion
  out
}

# A DGEList's first two groups, at its dispersions where it has them, else
# at those estimated from all its groups.
dge_groups <- function(x, dispersion = NULL, fdr = NULL, min_count = 0, threads = NULL,
                       norm = "total", ...) {
  if (...length() > 0) stop("unknown arguments: ", paste(names(list(...)), collapse = ", "),
                            call. = FALSE)
  if (!identical(norm, "total"))
    stop("a DGEList has its normalisation: norm.factors (leave norm = \"total\")", call. = FALSE)
  group <- as.factor(x$samples$group)
  levels <- levels(droplevels(group))
  # every group serves the estimates, as edgeR's; the first two are compared
  index <- lapply(levels, function(l) which(group == l))
  tagwise <- x$tagwise.dispersion
  common <- x$common.dispersion
  if (is.null(dispersion)) {
    dispersion <- if (!is.null(tagwise)) tagwise else if (!is.null(common)) common else "tagwise"
  } else if (identical(dispersion, "tagwise") && !is.null(tagwise)) {
    dispersion <- tagwise
  } else if (identical(dispersion, "common") && !is.null(common)) {
    dispersion <- common
  }
  sizes <- x$samples$lib.size * x$samples$norm.factors
  out <- group_table_of(x$counts, index, dispersion, fdr, "total", min_count, threads,
                        sizes = sizes)
  attr(out, "groups") <- levels[1:2]
  out
}

matrix_groups <- function(x, groups, dispersion = "tagwise", fdr = NULL, norm = "total",
                          min_count = 0, threads = NULL, ...) {
  if (...length() > 0) stop("unknown arguments: ", paste(names(list(...)), collapse = ", "),
                            call. = FALSE)
  group_table_of(x, group_columns(groups, colnames(x), ncol(x)), dispersion, fdr, norm,
                 min_count, threads)
}
