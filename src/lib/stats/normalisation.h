// Effective library sizes: the library sizes scaled so that the bulk of
// the items, which are taken not to change, sit at a fold change of 1.
//
//   upper quartile: each size in proportion to the 75th percentile of its
//     library's counts (R's quantile type 7, over the items counted in at
//     least one library);
//   TMM, the trimmed mean of M values (Robinson and Oshlack 2010): over the
//     items counted in both libraries, M = log2((y/N2)/(x/N1)) and
//     A = (log2(y/N2) + log2(x/N1))/2; the items outside the middle 40% of
//     M or the middle 90% of A (by rank, ties taking their mean rank) are
//     trimmed, and the rest give the mean of M weighted by the inverse of
//     its asymptotic variance, 1 / ((N2 - y)/(N2 y) + (N1 - x)/(N1 x)).
//     The factor f = 2^that scales library 2 against library 1.
// Either way the two factors are scaled to a geometric mean of 1, so that
// the effective sizes are N1 / sqrt(f) and N2 sqrt(f) (edgeR's
// lib.size * norm.factors for two libraries).
#ifndef QUORVEL_NORMALISATION_H
#define QUORVEL_NORMALISATION_H

#include <quorvel/quorvel.hpp>

#include <cstddef>
#include <cstdint>

namespace quorvel::detail {

// TMM's trims: the share of the items cut from each end of M and of A.
constexpr double TMM_M_TRIM = 0.3;
constexpr double TMM_A_TRIM = 0.05;

// The factor f of library 2 against library 1 (1 when no item is counted
// in both, or when every M is within 1e-6 of 0).
double tmm_factor(const int32_t *x, const int32_t *y, size_t n, double n1, double n2);

// The 75th percentiles of x and of y over the items with x + y > 0 (0 for
// a table without such items).
void upper_quartiles(const int32_t *x, const int32_t *y, size_t n, double *q1, double *q2);

// The effective sizes for sizes n1, n2 (given or column totals): n1 and n2
// themselves for normalisation::total; ok, or status::zero_upper_quartile.
status effective_sizes(const int32_t *x, const int32_t *y, size_t n, int64_t n1, int64_t n2,
                       normalisation norm, double *size1, double *size2);

}  // namespace quorvel::detail

#endif
