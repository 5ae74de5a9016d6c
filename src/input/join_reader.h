// One count file per library, as htseq-count writes them (identifier, tab,
// count): the rows of the two files are paired by identifier, in the first
// file's order. Lines whose identifier starts with "__" are htseq's summary
// lines (__no_feature, __ambiguous, ...): they are left out and counted.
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

// Adds the paired items of the two files to t. An identifier in only one
// file is an error naming it, unless missing_zero: then it counts as 0 in
// the other (identifiers only in the second file follow the first file's,
// in the second file's order). summary_lines[i] gets the number of summary
// lines left out of file i. On bad input returns false with *error.
bool join_tables(const join_input files[2], char separator, bool may_have_header,
                 bool missing_zero, table &t, size_t summary_lines[2], std::string *error);

#endif
