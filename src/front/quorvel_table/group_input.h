// quorvel-table's replicate groups (-groups G1 G2): the two lists of
// libraries, and the count matrix read into one column a library. Each
// library is a column as -columns resolves it (header name first, then
// file name of a path, then number); the file is read a pair of libraries
// at a time by the table reader, so that every rule of -columns holds.
#ifndef QUORVEL_TABLE_GROUP_INPUT_H
#define QUORVEL_TABLE_GROUP_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "front/quorvel_table/options.h"
#include "front/quorvel_table/read_input.h"
#include "input/table_reader.h"

// The libraries of one -groups list, "a1,a2,a3": false when it is not a
// list of non-empty names. (The one place that splits a list, so that a
// quoting syntax for names holding commas changes it alone.)
bool group_list(const char *text, std::vector<std::string> *libraries);

struct group_table {
    table items;                              // identifiers (and kept columns); x, y unused
    std::vector<std::vector<int32_t>> counts; // one column a library
    std::vector<int> group;                   // 0 or 1, a library
    std::vector<std::string> label;           // "column 3, a2" (a number alone without a header)
    std::vector<int> column;                  // the column, from 1 (0: a sum of columns)
};

// Reads o.files[0] as the groups' count matrix, or -join's files as one
// library each; bad input, a library in both groups (or twice), and memory
// running out end the process (status 1).
void read_group_table(const options &o, group_table *g, input_report *report);

#endif
