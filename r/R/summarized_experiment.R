# quorvel_table() for a SummarizedExperiment: two columns of one assay,
# with the rows' names as the identifiers.

#' @rdname quorvel_table
#' @param assay for a \code{SummarizedExperiment}, the assay that holds the
#'   counts: its name or number (the first by default).
#' @export
quorvel_table.SummarizedExperiment <- function(x, columns = NULL, assay = 1, ...) {
    if (!requireNamespace("SummarizedExperiment", quietly = TRUE))
        stop("a SummarizedExperiment needs the SummarizedExperiment package", call. = FALSE)
    if (length(assay) != 1 || is.na(assay) ||
        !(assay %in% SummarizedExperiment::assayNames(x) ||
          (is.numeric(assay) && assay >= 1 && assay <= length(SummarizedExperiment::assays(x)))))
        stop(sprintf("assay: no assay \"%s\" in the SummarizedExperiment (its assays: %s)",
                     paste(assay, collapse = ", "),
                     paste(SummarizedExperiment::assayNames(x), collapse = ", ")),
             call. = FALSE)
    counts <- as.matrix(SummarizedExperiment::assay(x, assay))
    quorvel_table.matrix(counts, columns = columns, ...)
}
