// The pairs (x, y) of a table read in parts when they are too many for the
// memory bound: the first pass writes its counted pairs as sorted runs to
// temporary files whenever they pass their share of the bound; merged,
// they give the pair table on disk, worked in pieces (the sizes, each
// piece's rows); the weighted q-values come from the p-values sorted
// outside memory, walked from the largest down; and each item finds its
// pair's row by a sort of the items' pairs merged with the pair table,
// each item's row placed where its part of the input will look for it.
// The bytes are those of the run that holds the pairs in memory. Disk
// use: about 90 bytes an item and up to 250 a pair, in the folder of the
// temporary copy (TMPDIR, else beside -o, else /tmp); nothing is left.
#ifndef QUORVEL_TABLE_EXTERNAL_PAIRS_H
#define QUORVEL_TABLE_EXTERNAL_PAIRS_H

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/quorvel_table/memory_bound.h"
#include "front/quorvel_table/options.h"
#include "front/quorvel_table/stream_passes.h"
#include "util/pair_counter.h"

class external_pairs {
public:
    // Files in `folder`; the pairs' share of the memory bound, `room`;
    // sorts on `threads` threads.
    external_pairs(const std::string &folder, uint64_t room, int threads);
    ~external_pairs();

    // The counter's pairs as a run of their own; the counter emptied.
    void spill(quorvel::detail::pair_counter *counter);

    // Once the first pass has ended and the last counter been spilled: each
    // distinct pair with its count, ascending by (x, y).
    void each_pair(const std::function<void(int32_t, int32_t, uint64_t)> &each);

    // After the first pass (which read items_read items): the
    // sizes, every pair's row and q-value, and each item's row placed for
    // the last pass, reading the input once more. *rows gets the sizes
    // and left_out (and a call where calls are made); the status is the
    // refusal of the sizes or options, as the run in memory gives it.
    quorvel::status prepare(const memory_plan &plan, const quorvel::table_options &to,
                            passes &input, uint64_t items_read, quorvel::table_result *rows);

    uint64_t distinct() const { return distinct_; }
    const uint64_t *totals() const { return totals_; }

    // The results of the items of the k-th part of the last pass, t.
    void results(size_t k, const table &t, quorvel::table_result *r);

private:
    struct files;
    std::string folder_;
    uint64_t room_;
    int threads_;
    std::unique_ptr<files> f_;
    uint64_t distinct_ = 0, totals_[2] = {0, 0};
    bool overflowed_ = false;
    std::vector<uint64_t> part_items_, part_begin_;
    unsigned present_ = 0;  // which of the results' columns the rows have
};

#endif
