# top_items(): a table's items sorted by p-value, as edgeR's topTags sorts
# them, with the identifiers as row names.

#' The Items of a Table Sorted by p-Value
#'
#' The first \code{n} items of a \code{\link{quorvel_table}} result, the most
#' significant first, as edgeR's \code{topTags} gives them: sorted by
#' \code{log10_p} (the order of \code{p_two_sided}, and finite where it
#' underflows to 0; items without p-values last), ties kept in the table's
#' order, the identifiers as row names.
#'
#' @param table a data frame returned by \code{\link{quorvel_table}}.
#' @param n how many items to return (at most all of them).
#' @param fdr keep only the items with \code{q_value <= fdr} (items left out
#'   of the correction have none); 1, the default, keeps every item.
#' @return The rows of \code{table}, sorted, with the \code{id} column (or,
#'   without one, the items' positions in the table) as row names; its
#'   attributes \code{n1}, \code{n2}, \code{size1} and \code{size2} kept.
#' @seealso \code{\link{quorvel_table}}.
#' @examples
#' counts <- cbind(ctrl = c(a = 5, b = 10, c = 0, d = 100, e = 7),
#'                 treat = c(12, 2, 0, 140, 3))
#' top_items(quorvel_table(counts, threads = 1), n = 3)
#' @export
top_items <- function(table, n = 10, fdr = 1) {
    needed <- c("p_two_sided", "log10_p", "q_value")
    if (!is.data.frame(table) || !all(needed %in% names(table)))
        stop("table must be a result of quorvel_table()", call. = FALSE)
    if (!is.numeric(n) || length(n) != 1 || is.na(n) || n < 0 || n != trunc(n))
        stop("n must be a whole number, 0 or more", call. = FALSE)
    if (!is.numeric(fdr) || length(fdr) != 1 || is.na(fdr) || fdr <= 0 || fdr > 1)
        stop("fdr must be a number greater than 0, at most 1", call. = FALSE)
    ids <- if ("id" %in% names(table)) as.character(table$id) else
        as.character(seq_len(nrow(table)))
    twice <- anyDuplicated(ids)
    if (twice > 0)
        stop(sprintf("the id \"%s\" is in the table more than once: row names must differ",
                     ids[twice]), call. = FALSE)
    keep <- if (fdr < 1) which(!is.na(table$q_value) & table$q_value <= fdr) else
        seq_len(nrow(table))
    keep <- keep[order(table$log10_p[keep], na.last = TRUE)]
    keep <- keep[seq_len(min(n, length(keep)))]
    out <- table[keep, , drop = FALSE]
    row.names(out) <- ids[keep]
    for (size in c("n1", "n2", "size1", "size2")) attr(out, size) <- attr(table, size)
    out
}
