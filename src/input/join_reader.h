// One count file per library, as htseq-count writes them (identifier, tab,
// count): the rows of the two files are paired by identifier, in the first
// file's order. Each file is read as the table reader reads a table, with
// one count a line: htseq's summary lines are left out and counted.
#ifndef QUORVEL_JOIN_READER_H
#define QUORVEL_JOIN_READER_H

#include <cstddef>
#include <string>

#include "input/table_reader.h"

struct join_input {
    const char *name;
    const char *data;
    size_t size;
};

// Adds the paired items of the two files to t (o.one_count is implied).
// An identifier in only one file is an error naming it, unless
// missing_zero: then it counts as 0 in the other (identifiers only in the
// second file follow the first file's, in the second file's order), and
// filled[i] gets the number of identifiers file i lacked. On bad input
// returns false with *error.
bool join_tables(const join_input files[2], const read_options &o, bool missing_zero, table &t,
                 size_t filled[2], std::string *error);

#endif
