// The statistics of a whole table from its distinct pairs (x, y), each
// standing for the items that have it: the pairs themselves, the column
// totals, the upper quartiles and TMM's trims, each as the items listed one
// by one give it.
#ifndef QUORVEL_PAIR_STATS_H
#define QUORVEL_PAIR_STATS_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdint>

namespace quorvel::detail {

// The pair table of n items whose counts are 0 or more.
void pairs_of(const int32_t *x, const int32_t *y, size_t n, pair_table *pairs);

// Whether a pair table is one: as long in each column, ascending by (x, y),
// every count 1 or more (and no count below 0).
bool is_pair_table(const pair_table &pairs);

// Whether pairs, options and sizes make a request for the pairs' rows: ok,
// or the refusal (unsorted_pairs, the sizes', the options', or
// negative_size for sizes in use that are not both above 0 and finite).
status check_pair_request(const pair_table &pairs, const table_options &options, const table_sizes &sizes);

// The merged pair tables: ok or size_overflow.
status merge_pairs(const pair_table &a, const pair_table &b, pair_table *out);

// The column totals of the items: ok or size_overflow.
status pair_totals(const pair_table &pairs, int64_t *n1, int64_t *n2);

// The 75th percentiles of x and of y over the items with x + y > 0, as
// upper_quartiles gives them.
void pair_upper_quartiles(const pair_table &pairs, double *q1, double *q2);

// Which pairs TMM's trims keep, at whole sizes s1, s2 (plan->n1, n2 set).
void plan_tmm(const pair_table &pairs, tmm_plan *plan);

// The index of (x, y) among ascending pairs, or n where it is not one of them.
size_t find_pair(const int32_t *xs, const int32_t *ys, size_t n, int32_t x, int32_t y);

}  // namespace quorvel::detail

#endif
