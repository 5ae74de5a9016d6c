// The table tool's output: a header line and one row an item, formatted in
// batches on several threads and written in order, as "%d" and "%g" write
// the numbers.
#ifndef QUORVEL_TABLE_OUTPUT_H
#define QUORVEL_TABLE_OUTPUT_H

#include "input/table_reader.h"
#include <quorvel/quorvel.hpp>

// Writes the table to standard output; false (errno set) when a write failed.
bool write_table(const table &t, const quorvel::table_result &r, bool interval, int threads);

#endif
