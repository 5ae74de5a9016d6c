// quorvel-table on input of any length in bounded memory. An item's
// results depend on its own pair (x, y) and on the whole table only
// through the sizes and the q-values' ranks, which its distinct pairs
// with their counts determine: the first pass reads the input in parts,
// counting the pairs; the library computes every pair's results (with
// -norm tmm after a pass that sums TMM's terms over the items in order);
// the last pass reads the input again and writes each item's row from its
// pair's results: the bytes of the run that holds the whole table. Memory
// is a part's (its text, items, results and rows) and the pairs'; where
// the pairs pass their share of it, they are sorted on disk instead
// (external_pairs.h), in a pass more.
#ifndef QUORVEL_TABLE_STREAM_RUN_H
#define QUORVEL_TABLE_STREAM_RUN_H

#include <quorvel/quorvel.hpp>

#include "front/quorvel_table/memory_bound.h"
#include "front/quorvel_table/options.h"
#include "front/quorvel_table/replacement_file.h"

// The streaming run, once the replacements of -o and -summary are begun
// (null where not asked for). Returns the exit status; failures end the
// process.
int run_streaming(const options &o, const memory_plan &plan, const quorvel::table_options &to,
                  replacement *table_file, replacement *summary_file);

#endif
