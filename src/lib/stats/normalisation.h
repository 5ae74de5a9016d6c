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
//     The factor f = 2^that scales library 2 against library 1, its
//     reference. In exact arithmetic the factor of library 1 against
//     library 2 is 1/f; in floating point, items whose M are equal in exact
//     arithmetic (1:2 and 2:4) may differ in their last bits, which orders
//     them, and that order differs with the reference. The reference is
//     therefore chosen as edgeR chooses it, the library whose upper quartile
//     share (quartile / size) is closest to their mean, the first on a tie;
//     for two libraries the two distances differ only by the rounding of
//     that mean.
// Either way the two factors are scaled to a geometric mean of 1, so that
// the effective sizes are N1 / sqrt(f) and N2 sqrt(f) (edgeR's
// lib.size * norm.factors for two libraries).
#ifndef QUORVEL_NORMALISATION_H
#define QUORVEL_NORMALISATION_H

#include <quorvel/quorvel.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::detail {

// TMM's trims: the share of the items cut from each end of M and of A.
constexpr double TMM_M_TRIM = 0.3;
constexpr double TMM_A_TRIM = 0.05;

// No scaling where every M is within this of 0.
constexpr double TMM_FLAT = 1e-6;

// The ranks of M and of A that the trims keep, of `count` items.
struct tmm_bounds {
    double lo_m, hi_m, lo_a, hi_a;
    bool holds(double rank_m, double rank_a) const {
        return !(rank_m < lo_m || rank_m > hi_m || rank_a < lo_a || rank_a > hi_a);
    }
};
inline tmm_bounds tmm_bounds_of(double count) {
    const double lo_m = std::floor(count * TMM_M_TRIM) + 1, lo_a = std::floor(count * TMM_A_TRIM) + 1;
    return {lo_m, count + 1 - lo_m, lo_a, count + 1 - lo_a};
}

// The terms of an item counted in both libraries (o in the observed one,
// r in the reference): its M, its A and the asymptotic variance of M.
struct tmm_term {
    double m, a, v;
};
inline tmm_term tmm_term_of(double oi, double ri, double n_obs, double n_ref) {
    return {std::log2((oi / n_obs) / (ri / n_ref)),
            (std::log2(oi / n_obs) + std::log2(ri / n_ref)) / 2,
            (n_obs - oi) / n_obs / oi + (n_ref - ri) / n_ref / ri};
}

// The factor from the sums over the kept items of M / v and of 1 / v.
double tmm_factor_of(double sum, double weights);

// Whether library 1 is TMM's reference, given the upper quartile shares
// f1, f2 (quartile / size).
bool tmm_reference_is_1(double f1, double f2);

// The sizes s1, s2 scaled by factors f1, f2 whose geometric mean is taken out.
void scaled_sizes(double s1, double s2, double f1, double f2, double *size1, double *size2);

// The factor of library `obs` (counts o, size n_obs) against library `ref`
// (counts r, size n_ref); 1 when no item is counted in both, or when every
// M is within 1e-6 of 0.
double tmm_factor(const int32_t *o, const int32_t *r, size_t n, double n_obs, double n_ref);

// R's quantile(v, 0.75), type 7: the value at (m - 1) * 0.75 of the sorted
// values, interpolated between its neighbours in R's order of operations;
// 0 for no values.
double upper_quartile(std::vector<double> v);

// The 75th percentiles of x and of y over the items with x + y > 0 (0 for
// a table without such items), as R's quantile(type = 7) gives them:
// (1 - h) v[lo] + h v[lo + 1] at (m - 1) * 0.75 = lo + h.
void upper_quartiles(const int32_t *x, const int32_t *y, size_t n, double *q1, double *q2);

// The effective sizes for sizes n1, n2 (given or column totals): n1 and n2
// themselves for normalisation::total; ok, or status::zero_upper_quartile.
status effective_sizes(const int32_t *x, const int32_t *y, size_t n, int64_t n1, int64_t n2,
                       normalisation norm, double *size1, double *size2);

}  // namespace quorvel::detail

#endif
