#' Exact Tails of an Item's Count in Two Count Libraries
#'
#' Is an item over- or under-expressed in library 2, given its count in
#' library 1? The package computes, on the C++ library of the
#' \command{quorvel} and \command{quorvel-table} commands, the exact tails
#' of the count (\code{\link{tails}}), the interval of counts that are not
#' significant (\code{\link{interval}}) and whole tables
#' (\code{\link{quorvel_table}}, sorted by \code{\link{top_items}}).
#'
#' @seealso \code{vignette("quorvel")}.
#' @keywords package
#' @aliases quorvel
#' @useDynLib quorvel, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
