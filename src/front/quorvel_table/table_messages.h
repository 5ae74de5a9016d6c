// The table tool's words for the library's statuses and for items whose
// results are incomplete.
#ifndef QUORVEL_TABLE_MESSAGES_H
#define QUORVEL_TABLE_MESSAGES_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdint>

#include "front/quorvel_table/options.h"
#include "input/table_reader.h"

// "library sizes n1 = 5, n2 = 7 (column totals)" for status::ok, or the
// refusal: sizes_source says where the sizes came from ("from -diff",
// "column totals"), sig_word is -sig's word as given.
const char *refusal_text(char *buf, size_t size, quorvel::status st, int64_t n1, int64_t n2,
                         const char *sizes_source, const char *sig_word);

// One warning on standard error for each item whose results are
// incomplete, in input order. Returns the exit status they call for.
int report_items(const table &t, const quorvel::table_result &r);

// "effective sizes size1 = 120.9, size2 = 148.1 (-norm tmm)", when they are not n1 and n2.
void report_effective_sizes(const options &o, const quorvel::table_result &r);

// "test negative binomial at dispersion 0.1 (-dispersion 0.1)", for a test
// that is not the default.
void report_test(const options &o);

#endif
