// Negative binomial dispersions from replicate libraries, by the
// conditional likelihood of the pseudo-counts (Robinson and Smyth 2007,
// 2008). Within a group the pseudo-counts y_1 .. y_m of an item are taken as
// independent NB(mu, 1/r) at one size; given their total z the likelihood
// of r = 1/dispersion is, up to terms free of r,
//   l(r) = sum_j ln Gamma(y_j + r) - ln Gamma(z + m r) + ln Gamma(m r) - m ln Gamma(r),
// summed over the groups.
//
// The common dispersion maximises the sum of l over the items whose counts
// total more than 5, in delta = d / (1 + d) on [1e-4, 100/101] by Brent's
// method to 1e-6, twice: from pseudo-counts at 0.01, then at the first
// estimate (edgeR's estimateCommonDisp, documented as qCML, does the same).
//
// Each item's own dispersion maximises its l plus prior_n times the mean l
// of its neighbours in abundance (a window of 0.3 of the items, narrower at
// the ends), prior_n = prior_df / (libraries - groups): the weighted
// likelihood of Robinson and Smyth (2007) shrunk towards the local trend,
// evaluated at d = common 2^k for k on 11 points from -6 to 6 and maximised
// through a cubic spline of them (edgeR's estimateTagwiseDisp with its
// defaults, trend "movingave", method "grid").
#ifndef QUORVEL_DISPERSION_H
#define QUORVEL_DISPERSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/stats/pseudo_counts.h"

namespace quorvel::detail {

constexpr double COMMON_START = 0.01;        // the dispersion of the first pseudo-counts
constexpr int COMMON_ROUNDS = 2;             // pseudo-counts, then the estimate, twice
constexpr double COMMON_ROW_TOTAL = 5;       // items of total counts above it estimate it
constexpr double DELTA_LOW = 1e-4, DELTA_HIGH = 100.0 / 101.0;
constexpr double COMMON_TOL = 1e-6;          // Brent's tolerance in delta
constexpr double TREND_SPAN = 0.3;           // the moving average's share of the items
constexpr int GRID_POINTS = 11;              // log2(d / common) on -6 .. 6
constexpr double GRID_RANGE = 6;
constexpr double PRIOR_COUNT = 2;            // the abundance order's prior count

// l(r) of one item's pseudo-counts (one row, libraries long).
double conditional_log_likelihood(const double *row, const library_groups &groups, double r);
// The same with each group's ln Gamma(m r) - m ln Gamma(r), the part every
// item shares, formed once (likelihood_constants, one a group).
void likelihood_constants(const library_groups &groups, double r, double *constant);
double conditional_log_likelihood(const double *row, const library_groups &groups, double r,
                                  const double *constant);

// The common dispersion of the pseudo-counts rows (items x libraries, item
// by item) over the items marked in `use`.
// With classes (group_row_classes of the counts the pseudo-counts come
// from), each group's distinct rows are evaluated once: the same value.
double common_dispersion_of(const double *pseudo, size_t items, const library_groups &groups,
                            const std::vector<char> &use, int threads = 1,
                            const std::vector<row_classes> *classes = nullptr);

// Items in the order of their average abundance: the NB estimate at the
// dispersion d of the counts plus a prior count of 2 scaled by the sizes
// (edgeR's AveLogCPM); ties in their order in the table.
std::vector<size_t> abundance_order(const int32_t *const *columns, size_t items, const double *size,
                                    size_t libraries, double d, int threads = 1);

// Means of each column of v (rows x cols, row by row) over a window of
// `width` rows around each row: rows i - (width-1)/2 .. i + width/2, cut
// at the ends.
std::vector<double> moving_average(const std::vector<double> &v, size_t rows, size_t cols,
                                   size_t width);

struct dispersion_estimates {
    double common_size = 0;
    double common = 0;
    std::vector<double> pseudo;   // at the common dispersion, item by item
    std::vector<double> tagwise;  // empty unless asked for
    double prior_n = 0;
};

// Both estimates for counts columns[j][i] at sizes size[j]; the groups
// need two libraries or more in one of them at least. On up to `threads`
// threads, with the same values on any number.
dispersion_estimates estimate_dispersions(const int32_t *const *columns, size_t items,
                                          const double *size, const library_groups &groups,
                                          bool tagwise, double prior_df, int threads = 1);

}  // namespace quorvel::detail

#endif
