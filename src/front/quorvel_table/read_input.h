// quorvel-table's input, read as the options say, and the notices on how
// it was read: each file's first line (header or item), the libraries'
// columns, left-out summary lines, repeated identifiers, identifiers
// -join-missing filled in, and -diff sizes below the column totals.
#ifndef QUORVEL_TABLE_READ_INPUT_H
#define QUORVEL_TABLE_READ_INPUT_H

#include <cstddef>
#include <string>
#include <vector>

#include "front/quorvel_table/options.h"
#include "input/join_reader.h"
#include "input/repeats.h"
#include "input/table_reader.h"

// What a table needs, for the message when memory runs out (the man page's
// MEMORY section has the measured figures).
extern const char kMemoryNote[];

struct input_report {
    std::vector<size_t> filled;  // with -join-missing zero: identifiers -join file i lacked
    repeats repeated;           // identifiers on more than one line (not with -join)
    std::vector<std::string> warnings;  // on the files' bytes, as they were read
};

// How the file `name` is read: its separator (-sep, -csv or its name),
// the header rule, the columns as the options choose them.
read_options read_options_of(const options &o, const char *name);

// Reads every input into t; bad input, and memory running out while it is
// read, end the process (status 1).
void read_tables(const options &o, table *t, input_report *report);

// Reads and pairs every -join file (two, or more with -groups) into rows.
void join_inputs(const options &o, joined_rows *rows, input_report *report);

// The notices on how the input was read, on standard error.
void report_reading(const options &o, const table &t, const input_report &report);

// The notice on a file's summary lines left out, if any.
void report_summary_lines(const char *shown, const file_notes &n);

// A warning where -diff gives sizes below the column totals.
void report_sizes(const options &o, const table &t);
// The same from the column totals.
void report_size_totals(const options &o, const uint64_t totals[2]);

// How a file of the input is read, as the options say.
read_options read_options_of(const options &o, const char *name);

#endif
