// Count files of one library each (htseq-count's identifier and count;
// STAR's, salmon's, kallisto's or RSEM's per-sample files with the count
// column chosen), their rows paired by identifier: two files for the two
// libraries, or more (as replicates). Each file is read as the table
// reader reads a table, with its own options (its separator by its own
// name), one count a line: summary lines are left out and counted.
#ifndef QUORVEL_JOIN_READER_H
#define QUORVEL_JOIN_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/table_reader.h"

struct join_input {
    const char *name;
    const char *data;
    size_t size;
    read_options options;  // one_count is implied
};

struct join_rules {
    bool missing_zero = false;   // an identifier missing from a file counts 0 there
    bool strip_version = false;  // identifiers paired without a version suffix (".12")
};

// The files' rows paired: the identifiers in the first file's order, then
// those of each later file that no earlier one has, in its order.
struct joined_rows {
    std::vector<std::string> files;   // as given
    std::vector<file_notes> notes;    // one a file
    std::vector<std::string> ids;
    std::vector<std::vector<int32_t>> counts;  // counts[file][row]
    std::vector<uint64_t> line;       // the row's line in the first file that has it
    std::vector<uint32_t> file;       // and that file
    std::vector<size_t> filled;       // with missing_zero: identifiers each file lacked
};

// Reads and pairs the files. An identifier missing from a file is an
// error naming it (and version suffixes, where they explain it), unless
// missing_zero, which is refused in turn when fewer than half of a file's
// identifiers are in every file. On bad input returns false with *error.
bool join_files(const std::vector<join_input> &files, const join_rules &rules, joined_rows *rows,
                std::string *error);

// The rows of two joined files as a table: x from the first, y from the second.
void add_joined_pair(const joined_rows &rows, table &t);

#endif
