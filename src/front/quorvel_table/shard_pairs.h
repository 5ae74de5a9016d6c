// A table in shards, one job each, with the whole table's sizes and
// q-values: each shard's run with -pairs-out writes the pairs (x, y) of its
// items with their counts; a run with -pairs-sum adds such files up into the
// whole table's; each shard's run with -pairs FILE then writes its rows at
// the sizes and with the q-values of the table FILE describes, the bytes
// that the run on the whole table writes for those items. With -norm tmm,
// whose weighted mean sums over the items in the table's order, a run
// with -tmm-sums-out on each shard in turn (each taking the sums of the one
// before with -tmm-sums) comes first, and the last sums go to each shard's
// run with -pairs and -tmm-sums.
#ifndef QUORVEL_TABLE_SHARD_PAIRS_H
#define QUORVEL_TABLE_SHARD_PAIRS_H

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <cstdio>

#include "front/quorvel_table/options.h"
#include "input/table_reader.h"

// The rules between the shard options and the others; a refusal ends the process.
void check_shard_options(const options &o);

// -pairs-out: writes the pair file of table t. Returns the exit status.
int write_pairs_file(const options &o, const table &t);

// -pairs-out read in parts: the pair file written a pair at a time, each
// pair after the one before (ascending by x, then y), then its message.
class pair_file_out {
public:
    explicit pair_file_out(const options &o);
    void add(int32_t x, int32_t y, uint64_t count);
    // Returns the exit status.
    int finish(uint64_t items, uint64_t distinct);

private:
    const options &o_;
    struct replacement *file_;
    FILE *out_;
};

// -pairs-sum: writes the sum of the pair files o.files to -o or standard
// output. Returns the exit status.
int sum_pairs_files(const options &o);

// -tmm-sums-out: writes TMM's sums after t's items (on those of
// -tmm-sums) in the table of -pairs. Returns the exit status.
int write_tmm_sums(const options &o, const table &t);

// -pairs: the rows of t's items in the table of the pair file o.pairs_in,
// as compute_table gives them for the whole table (r->left_out counting
// t's items); ok or the library's refusal (r->n1, r->n2 set for its message).
quorvel::status shard_table(const options &o, const table &t, const quorvel::table_options &to,
                            quorvel::table_result *r);

#endif
