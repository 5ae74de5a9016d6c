/*
 * Estimates negative binomial dispersions from counts, first one value for the whole table and
 * then, if asked, one for each item. The common estimate alternates between forming pseudo-counts
 * at the current dispersion and maximising their likelihood; the pseudo-counts are formed once
 * more at the final value, and the tagwise step reads those. Items with equal counts within a
 * group share one evaluation, kept by group and class and looked up by item. Threads write to
 * separate slots and sums are added in a fixed order, so the values do not depend on the number of
 * threads.
 */
#include "lib/stats/dispersion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lib/special/log_gamma.h"
#include "lib/stats/brent_maximum.h"
#include "lib/stats/spline_maximum.h"
#include "util/parallel.h"

namespace quorvel::detail {

// Writes one value a group into constant, which the caller must have sized for that. A group of
// one library gets ln Gamma(r) - ln Gamma(r) = 0.
void likelihood_constants(const library_groups &groups, double r, double *constant) {
    for (size_t g = 0; g < groups.members.size(); g++) {
        const double m = static_cast<double>(groups.members[g].size());
        constant[g] = log_gamma(m * r) - m * log_gamma(r);
    }
}

namespace {

// One group's share of l(r).
double group_log_likelihood(const double *row, const std::vector<size_t> &members, double r,
                            double constant) {
    const double m = static_cast<double>(members.size());
    double z = 0, part = 0;
    for (size_t j : members) {
        z += row[j];
        part += log_gamma(row[j] + r);
    }
    // With a single library z + m r is y + r, so the two gamma terms cancel and the share is 0:
    // only groups with replicates inform r.
    return part - log_gamma(z + m * r) + constant;
}

// Each group's share of l(r) for its distinct rows of counts (whose
// pseudo-counts are equal), into share[g][class].
void group_shares(const double *pseudo, size_t libraries, const library_groups &groups,
                  const std::vector<row_classes> &classes, double r, const double *constant,
                  std::vector<std::vector<double>> *share, int threads) {
    for (size_t g = 0; g < groups.members.size(); g++) {
        // c.first[k] is the row that stands for class k, and only its pseudo-counts are read. Each
        // group has classes of its own, since two items may agree in one group and differ in
        // another.
        const row_classes &c = classes[g];
        (*share)[g].resize(c.first.size());
        parallel_for(c.first.size(), threads, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; k++)
                (*share)[g][k] = group_log_likelihood(pseudo + c.first[k] * libraries, groups.members[g], r,
                                                      constant[g]);
        });
    }
}

// l(r) of item i from the shares: the sum conditional_log_likelihood forms.
double log_likelihood_of(size_t i, const std::vector<row_classes> &classes,
                         const std::vector<std::vector<double>> &share) {
    double l = 0;
    // id[i] is the class of item i within group g, an index into share[g]. The shares are added
    // from 0 in the order of the groups, as for a row evaluated directly, so both ways round
    // alike.
    for (size_t g = 0; g < share.size(); g++) l += share[g][classes[g].id[i]];
    return l;
}

}  // namespace

double conditional_log_likelihood(const double *row, const library_groups &groups, double r,
                                  const double *constant) {
    double l = 0;
    for (size_t g = 0; g < groups.members.size(); g++)
        l += group_log_likelihood(row, groups.members[g], r, constant[g]);
    return l;
}

double conditional_log_likelihood(const double *row, const library_groups &groups, double r) {
    std::vector<double> constant(groups.members.size());
    likelihood_constants(groups, r, constant.data());
    return conditional_log_likelihood(row, groups, r, constant.data());
}

double common_dispersion_of(const double *pseudo, size_t items, const library_groups &groups,
                            const std::vector<char> &use, int threads,
                            const std::vector<row_classes> *classes) {
    const size_t libraries = groups.group.size();
    // The sum in blocks of a fixed size, added in their order: the same
    // value on any number of threads.
    constexpr size_t BLOCK = 1024;
    // Rounded up: 2500 items give (2500 + 1023) / 1024 = 3 blocks, the last one holding items 2048
    // to 2499.
    const size_t blocks = (items + BLOCK - 1) / BLOCK;
    std::vector<double> part(blocks);
    std::vector<double> constant(groups.members.size());
    std::vector<std::vector<double>> share(groups.members.size());
    // One evaluation for Brent's method. constant and share are overwritten for each delta and
    // must be complete before the blocks start to read them.
    const auto total = [&](double delta) {
        // From delta = d / (1 + d) follows r = 1 / d: delta = 0.01 gives r = 99, a dispersion of 1
        // / 99. The search bounds lie strictly between 0 and 1, which keeps r finite and above 0.
        const double r = (1 - delta) / delta;
        likelihood_constants(groups, r, constant.data());
        if (classes) group_shares(pseudo, libraries, groups, *classes, r, constant.data(), &share, threads);
        parallel_for(blocks, threads, [&](size_t b0, size_t b1) {
            for (size_t b = b0; b < b1; b++) {
                double sum = 0;
                for (size_t i = b * BLOCK; i < std::min(items, (b + 1) * BLOCK); i++)
                    if (use[i])
                        sum += classes ? log_likelihood_of(i, *classes, share)
                                       : conditional_log_likelihood(pseudo + i * libraries, groups, r, constant.data());
                part[b] = sum;
            }
        });
        double sum = 0;
        for (double p : part) sum += p;
        return sum;
    };
    const double delta = brent_maximum(total, DELTA_LOW, DELTA_HIGH, COMMON_TOL);
    return delta / (1 - delta);
}

std::vector<size_t> abundance_order(const int32_t *const *columns, size_t items, const double *size,
                                    size_t libraries, double d, int threads) {
    double mean_size = 0;
    for (size_t j = 0; j < libraries; j++) mean_size += size[j];
    mean_size /= static_cast<double>(libraries);
    std::vector<double> prior(libraries), padded(libraries);
    for (size_t j = 0; j < libraries; j++) {
        // Sizes of 1e6 and 3e6 have the mean 2e6, so their prior counts are 1 and 3 and their
        // padded sizes 1000002 and 3000006. As the prior follows the size, an item with no counts
        // has the same proportion in every library.
        prior[j] = PRIOR_COUNT * size[j] / mean_size;
        padded[j] = size[j] + 2 * prior[j];
    }
    std::vector<double> level(items);
    parallel_for(items, threads, [&](size_t begin, size_t end) {
        std::vector<double> row(libraries);
        for (size_t i = begin; i < end; i++) {
            for (size_t j = 0; j < libraries; j++) row[j] = columns[j][i] + prior[j];
            level[i] = log_abundance(row.data(), padded.data(), libraries, d);
        }
    });
    std::vector<size_t> order(items);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return level[a] < level[b]; });
    return order;
}

std::vector<double> moving_average(const std::vector<double> &v, size_t rows, size_t cols,
                                   size_t width) {
    // For a width of 4, before is 1 and after is 2, so row i averages rows i - 1 to i + 2. The
    // width must be at least 1, because width - 1 is unsigned.
    const size_t before = (width - 1) / 2, after = width - 1 - before;
    // Running sums over the rows, by column.
    std::vector<double> out(rows * cols), sum(cols, 0);
    size_t lo = 0, hi = 0;  // the window [lo, hi) summed
    for (size_t i = 0; i < rows; i++) {
        const size_t want_lo = i >= before ? i - before : 0;
        const size_t want_hi = std::min(rows, i + after + 1);
        // Rows are added before old ones are dropped, so lo never passes hi. The window holds row
        // i itself, so the count divided by is at least 1, and it shrinks near both ends.
        while (hi < want_hi) {
            for (size_t k = 0; k < cols; k++) sum[k] += v[hi * cols + k];
            hi++;
        }
        while (lo < want_lo) {
            for (size_t k = 0; k < cols; k++) sum[k] -= v[lo * cols + k];
            lo++;
        }
        const double count = static_cast<double>(hi - lo);
        for (size_t k = 0; k < cols; k++) out[i * cols + k] = sum[k] / count;
    }
    return out;
}

dispersion_estimates estimate_dispersions(const int32_t *const *columns, size_t items,
                                          const double *size, const library_groups &groups,
                                          bool tagwise, double prior_df, int threads) {
    const size_t libraries = groups.group.size();
    dispersion_estimates e;
    e.common_size = common_size(size, libraries);
    std::vector<char> use(items);
    for (size_t i = 0; i < items; i++) {
        double total = 0;
        for (size_t j = 0; j < libraries; j++) total += columns[j][i];
        // The bound is strict: a row totalling 5 is left out of the common estimate, a row
        // totalling 6 is used.
        use[i] = total > COMMON_ROW_TOTAL;
    }
    e.pseudo.resize(items * libraries);
    // The classes come from the counts, which do not change, so one set serves every round and the
    // grid below.
    const std::vector<row_classes> classes = group_row_classes(columns, items, groups, threads);
    double d = COMMON_START;
    for (int round = 0; round < COMMON_ROUNDS; round++) {
        pseudo_counts(columns, items, size, groups, &d, true, e.common_size, e.pseudo.data(), true, threads,
                      &classes);
        d = common_dispersion_of(e.pseudo.data(), items, groups, use, threads, &classes);
    }
    e.common = d;
    // The last round moved d after its pseudo-counts were formed. Forming them again brings
    // e.pseudo into line with e.common, and the grid below evaluates these.
    pseudo_counts(columns, items, size, groups, &d, true, e.common_size, e.pseudo.data(), true, threads,
                  &classes);
    if (!tagwise || items == 0) return e;

    // The likelihood of every item on the grid.
    double grid[GRID_POINTS];
    // Steps of 12 / 10 = 1.2 in log2: -6, -4.8 and so on, with k = 5 at the common dispersion
    // itself.
    for (int k = 0; k < GRID_POINTS; k++)
        grid[k] = -GRID_RANGE + k * (2 * GRID_RANGE / (GRID_POINTS - 1));
    grid[GRID_POINTS - 1] = GRID_RANGE;  // as R's seq() ends on its end
    std::vector<double> l(items * GRID_POINTS);
    double r[GRID_POINTS];
    const size_t group_count = groups.members.size();
    std::vector<double> constant(GRID_POINTS * group_count);
    for (int k = 0; k < GRID_POINTS; k++) {
        // The first point is the dispersion d / 64, where r = 64 / d; the last is 64 d, where r =
        // 1 / (64 d).
        r[k] = 1 / (d * std::exp2(grid[k]));
        likelihood_constants(groups, r[k], &constant[k * group_count]);
    }
    // Each group's distinct rows once a point, as in the common estimate.
    std::vector<std::vector<double>> share(group_count);
    // share holds one grid point at a time, so its values are gathered into l before the next
    // point overwrites it. In l the points of one item lie side by side, as the spline needs them.
    for (int k = 0; k < GRID_POINTS; k++) {
        group_shares(e.pseudo.data(), libraries, groups, classes, r[k], &constant[k * group_count], &share,
                     threads);
        parallel_for(items, threads, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; i++) l[i * GRID_POINTS + k] = log_likelihood_of(i, classes, share);
        });
    }
    // The trend: the moving average in the order of abundance.
    const std::vector<size_t> order = abundance_order(columns, items, size, libraries, d, threads);
    // Row i of sorted, and so of trend, belongs to item order[i]: neighbours in abundance must be
    // adjacent rows for the moving average.
    std::vector<double> sorted(items * GRID_POINTS);
    for (size_t i = 0; i < items; i++)
        std::copy_n(&l[order[i] * GRID_POINTS], GRID_POINTS, &sorted[i * GRID_POINTS]);
    // Two items give floor(0.6) = 0, raised to 1; the trend is then each item's own likelihood.
    const size_t width = std::max<size_t>(1, static_cast<size_t>(std::floor(TREND_SPAN * static_cast<double>(items))));
    const std::vector<double> trend = moving_average(sorted, items, GRID_POINTS, width);
    // Six libraries in two groups with prior_df = 10 give 10 / 4 = 2.5. Some group must hold two
    // libraries or more, or the divisor is 0.
    e.prior_n = prior_df / static_cast<double>(libraries - groups.members.size());
    e.tagwise.resize(items);
    parallel_for(items, threads, [&](size_t begin, size_t end) {
        double weighted[GRID_POINTS];
        for (size_t i = begin; i < end; i++) {
            // i is the place in the order of abundance and item the row in the table: trend is
            // read by the first, l and the result are indexed by the second.
            const size_t item = order[i];
            for (int k = 0; k < GRID_POINTS; k++)
                weighted[k] = l[item * GRID_POINTS + k] + e.prior_n * trend[i * GRID_POINTS + k];
            // The maximum is found in log2 of the multiple of d, so a maximum at 1 gives the
            // dispersion 2 d.
            e.tagwise[item] = d * std::exp2(spline_maximum(grid, weighted, GRID_POINTS));
        }
    });
    return e;
}

}  // namespace quorvel::detail
