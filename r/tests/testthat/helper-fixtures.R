# The fixtures: inputs (*.tsv), the table tool's outputs for them
# (*.expected, written by quorvel-table through r/tools/make-fixtures.sh in
# the source tree, which lists the options of each), and deep_reference.inc,
# a copy of the library's 40-digit reference table (tests/data, written by
# tests/tools/deep_reference.py).

fixture <- function(name) testthat::test_path("fixtures", name)

read_counts <- function(name) {
  read.delim(fixture(name), row.names = 1, check.names = FALSE)
}

# A table as quorvel-table writes it: tab-separated, integers as %d, numbers
# as %g (log10_p as %.10g), infinities as inf, NA as NA, the column names
# as the header.
tool_lines <- function(table) {
  fields <- Map(function(column, name) {
    format <- if (name == "log10_p") "%.10g" else "%g"
    text <- if (is.double(column)) sprintf(format, column) else as.character(column)
    text[is.infinite(column)] <- ifelse(column[is.infinite(column)] > 0, "inf", "-inf")
    text[is.na(column)] <- "NA"
    text
  }, table, names(table))
  c(paste(names(table), collapse = "\t"), do.call(paste, c(fields, sep = "\t")))
}

# The lines of a fixture cut to the given columns, in their order (for
# results without the id column).
fixture_lines <- function(name, columns) {
  fields <- strsplit(readLines(fixture(name)), "\t", fixed = TRUE)
  keep <- match(columns, fields[[1]])
  vapply(fields, function(f) paste(f[keep], collapse = "\t"), "")
}

expect_tool_output <- function(table, name) {
  expect_identical(tool_lines(table), readLines(fixture(name)))
}
