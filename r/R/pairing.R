# How the items of the two libraries are paired and which of them are
# items at all: the rules the table tool follows, for R's vectors.

# Two named vectors are paired by name (y taken in x's order), as pandas
# pairs Series by label; names that differ are refused, naming one. A vector
# without names is paired by position.
paired_by_name <- function(x, y) {
  nx <- names(x)
  ny <- names(y)
  if (is.null(nx) || is.null(ny) || identical(nx, ny))
    return(list(x = x, y = y, id = if (!is.null(nx)) nx else ny))
  for (side in list(list("x", nx), list("y", ny))) {
    twice <- anyDuplicated(side[[2]])
    if (twice > 0)
      stop(sprintf("%s has the name \"%s\" more than once: named vectors are paired by name",
                   side[[1]], side[[2]][twice]), call. = FALSE)
  }
  for (side in list(list("x", nx, "y", ny), list("y", ny, "x", nx))) {
    only <- setdiff(side[[2]], side[[4]])
    if (length(only) > 0)
      stop(sprintf(paste0("the name \"%s\" is in %s but not in %s: named vectors are paired by ",
                          "name (unname() one of them to pair them by position)"),
                   only[1], side[[1]], side[[3]]), call. = FALSE)
  }
  list(x = x, y = unname(y)[match(nx, ny)], id = nx)
}

# featureCounts' annotation columns, which hold numbers but no counts.
annotation_names <- c("Chr", "Start", "End", "Strand", "Length")

# Two different columns (numbers) of a table with these column names, with
# the table tool's warning for an annotation column.
check_two_columns <- function(index, names) {
  if (index[1] == index[2])
    stop(sprintf("columns: library 1 and library 2 are the same column (%s)",
                 if (is.null(names)) index[1] else sprintf("\"%s\"", names[index[1]])),
         call. = FALSE)
  for (k in 1:2) {
    name <- names[index[k]]
    if (length(name) == 1 && tolower(name) %in% tolower(annotation_names))
      warning(sprintf(paste0("library %d's column %d is named %s, as featureCounts names an ",
                             "annotation column, not counts"), k, index[k], name), call. = FALSE)
  }
}

# Which ids are a counting program's summary lines (htseq-count's
# __no_feature, ..., STAR's N_unmapped, ...), with a warning naming them.
summary_ids <- function(id) {
  id <- as.character(id)
  flags <- .summary_id_flags(id)
  if (any(flags)) {
    lines <- unique(id[flags])
    warning(sprintf("left out %d summary line%s of the counting program (%s): they count reads, not items",
                    sum(flags), if (sum(flags) == 1) "" else "s", paste(lines, collapse = ", ")),
            call. = FALSE)
  }
  flags
}
