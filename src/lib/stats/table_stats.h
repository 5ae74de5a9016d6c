// The statistics of a whole table: for every item (x, y) its two tails, the
// two-sided p-value and the Benjamini-Hochberg q-value, and with a
// significance the interval of its x and the call it gives. Items in, plain
// per-item arrays out (quorvel::table_result); no printing, no exit, no
// global state.
//
// The tails, as probabilities of a count y' in library 2 given x:
//   p_lower = P(y' <= y) = L(y) = I_p(x + 1, y + 1), quorvel's first line for y;
//   p_upper = P(y' >= y) = U(y - 1) = I_{1-p}(y, x + 1), quorvel's second line
//             for y - 1, and exactly 1 for y = 0;
//   p_two_sided = min(1, 2 min(p_lower, p_upper)), and 1 where that lies
//   within the tails' error bound below 1.
// The interval (lower, upper) is quorvel's for x. An item is "down" when
// y <= lower (p_lower < significance / 2), "up" when y > upper (p_upper <
// significance / 2; y = upper itself is not significant), "none" otherwise.
#ifndef QUORVEL_TABLE_STATS_H
#define QUORVEL_TABLE_STATS_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

// The two tails of one item at ratio p (P(y' <= y) and P(y' >= y)) as the
// rule computes them: classic, quorvel's formula with its iteration limit;
// extended, the library's accurate tails (tails.h). False when a continued
// fraction did not converge (classic only).
bool item_tails(int32_t x, int32_t y, double p, iterations rule, double *lower, double *upper);
// The same at a ratio split once for many items (split_with_logs).
bool item_tails(int32_t x, int32_t y, const split_ratio &r, iterations rule, double *lower,
                double *upper);

// The tails of n items at ratio r, on `threads` threads, each keeping a
// cache of the pairs it saw last (tables of real counts repeat their pairs):
// lower[i] and upper[i], or NaN and the tails_failed bit in flags[i].
void compute_tails(const int32_t *x, const int32_t *y, size_t n, const split_ratio &r, int threads,
                   iterations rule, double *lower, double *upper, uint8_t *flags);

// The same with sizes n1[i], n2[i] for each item (checked): a long run of
// items with the same sizes is one call of compute_tails; among shorter
// runs each thread's cache keeps a pair's tails with the sizes they are at.
void compute_tails_per_item(const int32_t *x, const int32_t *y, size_t n, const int64_t *n1,
                            const int64_t *n2, int threads, iterations rule, double *lower,
                            double *upper, uint8_t *flags);

// The column totals, the library sizes when none are given: ok or size_overflow.
status column_totals(const int32_t *x, const int32_t *y, size_t n, int64_t *n1, int64_t *n2);

// Whether sizes n1, n2 (and, with an interval, the significance) can give a
// table: ok or the refusal.
status check_sizes(int64_t n1, int64_t n2);
status check_significance(double significance);
// Whether the options other than the sizes can give a table: ok or the refusal.
status check_options(const table_options &options);

// log2_fold_change and log2_mean_cpm of the n items at sizes size1, size2.
void effect_columns(const int32_t *x, const int32_t *y, size_t n, double size1, double size2,
                    int threads, table_result *r);

// log10 of the two-sided p-value of (x, y) at ratio p, finite where that
// p-value is below the normal range (from the logarithms of the tails);
// NaN where it is NaN.
double log10_two_sided(int32_t x, int32_t y, const split_ratio &r, double p_two_sided);

// The calls by false-discovery rate: up where q_value <= fdr and p_upper <
// p_lower, down where q_value <= fdr otherwise, none elsewhere (an item
// left out has no q-value: none), NA where the tails failed.
void fdr_calls(const table_result &r, double fdr, std::vector<change> *calls);

// Fills *r for the n items at sizes r->n1, r->n2, which check_sizes has
// passed, and the effective sizes r->size1, r->size2, as `options` asks
// (its significance checked too). Items with x + y below max(1,
// options.min_count) are left out of the correction. Per-item failures
// are in r->flags. May throw std::bad_alloc or std::system_error.
void compute_statistics(const int32_t *x, const int32_t *y, size_t n,
                        const table_options &options, table_result *r);

}  // namespace quorvel::detail

#endif
