// The table tool's output: a header line and one row an item, formatted in
// batches on several threads and written in order, as "%d" and "%g" write
// the numbers.
#ifndef QUORVEL_TABLE_OUTPUT_H
#define QUORVEL_TABLE_OUTPUT_H

#include "input/table_reader.h"
#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdio>

// Which columns a table has besides the first seven and the last three.
struct output_columns {
    bool bounds = false;  // lower, upper (-sig)
    bool change = false;  // change (-sig or -fdr)
};

// Writes the table to `out`, formatting pieces of `rows` rows on up to
// `threads` threads and writing them in order; false (errno set) when a
// write failed. Without `header`, the rows alone (a later part of a table
// written in parts).
bool write_table(FILE *out, const table &t, const quorvel::table_result &r, output_columns columns,
                 int threads, size_t rows = 4096, bool header = true);

#endif
