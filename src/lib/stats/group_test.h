// The exact test of two groups of replicate libraries at each item's
// dispersion. Every library is first moved to the common size by
// pseudo-counts at the item's dispersion, its abundance estimated over both
// groups together (the null hypothesis: one abundance); the group sums
// x1, x2 of the pseudo-counts, rounded to whole counts (to even on a half),
// are then sums of m1 and m2 NB(mu, 1/d) counts, which are NB(m1 mu, m1/d)
// and NB(m2 mu, m2/d), so that given s = x1 + x2
//   x1 | s ~ BetaBinomial(s, m1 / d, m2 / d).
// As for two libraries, p_lower = P(x2' <= x2 | s) = P(x1' >= x1 | s),
// p_upper = P(x2' >= x2 | s) = P(x1' <= x1 | s), and p_two_sided = min(1,
// 2 min(p_lower, p_upper)): edgeR's exactTest (rejection region
// "doubletail"), but exact at every total, where edgeR approximates above
// 900.
//
// The sizes of the libraries come from their column totals, scaled by
// upper quartiles or by TMM against one reference library as edgeR's
// calcNormFactors scales a DGEList: the reference is the library whose
// upper-quartile share is closest to their mean, and the factors are
// scaled to a geometric mean of 1.
#ifndef QUORVEL_GROUP_TEST_H
#define QUORVEL_GROUP_TEST_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdint>

#include "lib/stats/pseudo_counts.h"

namespace quorvel::detail {

// The effective sizes of `libraries` columns: ok, status::empty_library
// (a column total of 0; *empty names it), size_overflow or
// zero_upper_quartile.
status library_sizes(const int32_t *const *columns, size_t items, size_t libraries,
                     normalisation norm, double *size, size_t *empty);

// The group sums and the tails of every item at dispersion[i] (> 0):
// sum1, sum2 (whole numbers), p_lower, p_upper, p_two_sided and the
// natural logarithm of the smaller tail (finite below the double range), on
// up to `threads` threads.
void group_tails(const int32_t *const *columns, size_t items, const double *size,
                 const library_groups &groups, const double *dispersion, double common,
                 double *sum1, double *sum2, double *p_lower, double *p_upper, double *p_two_sided,
                 double *log_smaller, int threads = 1);

}  // namespace quorvel::detail

#endif
