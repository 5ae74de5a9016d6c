// Quantile-adjusted pseudo-counts (Robinson and Smyth 2008): every library
// moved to one common size, the geometric mean of the effective sizes, so
// that the libraries of a group become exchangeable and the conditional
// likelihood of their counts given the item's total no longer involves the
// sizes.
//
// Each item's abundance lambda (per unit of size) is the negative binomial
// maximum likelihood estimate over the libraries of its group at the
// dispersion d; a count x in a library of size N is then the quantile of
// NB(mean N lambda, d) that is mapped to NB(mean N* lambda, d). Counts are
// discrete and the map is wanted continuous, so the quantile is taken
// twice, through a normal and through a gamma distribution of the same mean
// and variance (mu + d mu^2), and the two are averaged; the gamma tail is
// the lower one below the mean and the upper one from it, so that neither is
// formed as a difference near 1. This is the map edgeR's q2qnbinom is
// documented to make.
//
// A small count in a library larger than the common size can map below 0
// (the normal map overshoots). The pseudo-counts the dispersions are
// estimated from are then 0, as edgeR's equalizeLibSizes gives them (clamp);
// the group sums of the exact test keep them, as edgeR's exactTest does.
#ifndef QUORVEL_PSEUDO_COUNTS_H
#define QUORVEL_PSEUDO_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/stats/row_classes.h"

namespace quorvel::detail {

// The count x of NB(mean m1, dispersion d) moved to mean m2 (both >= 0):
// the average of the normal and the gamma quantile maps; 0 where m1 = 0.
// ln Gamma of the second gamma's shape m2^2 / (m2 + d m2^2) is given, for
// the libraries of a group share m2.
double quantile_map_at(double x, double m1, double m2, double d, double log_gamma_shape2);

// ln lambda, the maximum likelihood estimate of the abundance of counts
// y[0..m) at sizes size[0..m) with means size[j] lambda, each
// NB(dispersion d): the root of sum (y_j - mu_j) / (1 + d mu_j) = 0, by
// Newton's method from the Poisson estimate ln(sum y / sum size); -inf
// where every y is 0.
double log_abundance(const double *y, const double *size, size_t m, double d);

// The libraries of a design: which group each belongs to (0 .. groups-1).
struct library_groups {
    std::vector<int> group;                 // per library
    std::vector<std::vector<size_t>> members;  // per group, its libraries in order
};
library_groups make_groups(const int *group, size_t libraries);

// The pseudo-counts of items x libraries counts (columns[j][i]) at sizes
// size[j], moved to common_size, written item by item:
// out[i * libraries + j]. dispersion[i] is item i's (or dispersion[0] for
// every item when one_dispersion); the abundance is each group's; below 0 as 0 with clamp.
// On up to `threads` threads (the values do not depend on them).
// With classes (group_row_classes) and one dispersion, each group's
// distinct rows are moved once: the same values, in less time.
void pseudo_counts(const int32_t *const *columns, size_t items, const double *size,
                   const library_groups &groups, const double *dispersion, bool one_dispersion,
                   double common_size, double *out, bool clamp, int threads = 1,
                   const std::vector<row_classes> *classes = nullptr);
// Each group's classes of equal counts, in the order of groups.members
// (the groups on up to `threads` threads).
std::vector<row_classes> group_row_classes(const int32_t *const *columns, size_t items,
                                           const library_groups &groups, int threads = 1);

// exp(mean ln size[j]).
double common_size(const double *size, size_t libraries);

}  // namespace quorvel::detail

#endif
