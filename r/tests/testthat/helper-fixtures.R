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
# as %g, NA as NA, the column names as the header.
tool_lines <- function(table) {
  fields <- lapply(table, function(column) {
    text <- if (is.double(column)) sprintf("%g", column) else as.character(column)
    text[is.na(column)] <- "NA"
    text
  })
  c(paste(names(table), collapse = "\t"), do.call(paste, c(fields, sep = "\t")))
}

# The lines of a fixture cut to the given columns, in their order (the
# table tool writes columns that a result may not have).
fixture_lines <- function(name, columns) {
  fields <- strsplit(readLines(fixture(name)), "\t", fixed = TRUE)
  keep <- match(columns, fields[[1]])
  vapply(fields, function(f) paste(f[keep], collapse = "\t"), "")
}

expect_tool_output <- function(table, name) {
  expect_identical(tool_lines(table), fixture_lines(name, names(table)))
}
