/*
 * Turns counts into effective library sizes and tests each item for a difference between two
 * groups. The sizes are the library totals, scaled where asked by normalisation factors. For the
 * test, an item's counts are brought to a common size with all libraries taken as one group,
 * summed within each of the two groups, and the first sum is judged given the total by
 * beta-binomial tails. Where all items have one dispersion, equal rows are tested once and the
 * results copied.
 */
#include "lib/stats/group_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "lib/special/beta_binomial.h"
#include "lib/stats/normalisation.h"
#include "lib/stats/row_classes.h"
#include "util/parallel.h"

namespace quorvel::detail {

status library_sizes(const int32_t *const *columns, size_t items, size_t libraries,
                     normalisation norm, double *size, size_t *empty) {
    std::vector<double> total(libraries, 0);
    for (size_t j = 0; j < libraries; j++) {
        int64_t sum = 0;
        for (size_t i = 0; i < items; i++) {
            // Compared before adding, because signed overflow is undefined in C++.
            if (columns[j][i] > std::numeric_limits<int64_t>::max() - sum) return status::size_overflow;
            sum += columns[j][i];
        }
        if (sum == 0) {
            *empty = j;
            return status::empty_library;
        }
        total[j] = static_cast<double>(sum);
        // The plain total is already the final size for normalisation::total; the other methods
        // overwrite it only at the end, once every check has passed.
        size[j] = total[j];
    }
    if (norm == normalisation::total) return status::ok;
    // Upper-quartile shares over the items counted somewhere.
    std::vector<char> counted(items, 0);
    // An item counted in any library is kept for all of them, so this pass must finish before a
    // quartile is taken. No library is empty here, so at least one item is kept.
    for (size_t j = 0; j < libraries; j++)
        for (size_t i = 0; i < items; i++) counted[i] |= columns[j][i] != 0;
    std::vector<double> factor(libraries);
    for (size_t j = 0; j < libraries; j++) {
        std::vector<double> v;
        for (size_t i = 0; i < items; i++)
            if (counted[i]) v.push_back(columns[j][i]);
        const double q = upper_quartile(std::move(v));
        // Written as !(q > 0) so that NaN is refused too; a factor of 0 would have no finite
        // logarithm below.
        if (norm == normalisation::upper_quartile && !(q > 0)) return status::zero_upper_quartile;
        factor[j] = q / total[j];
    }
    if (norm == normalisation::tmm) {
        double mean = 0;
        for (double f : factor) mean += f;
        mean /= static_cast<double>(libraries);
        size_t ref = 0;
        // Takes the library whose factor is nearest the mean, the first of equals: 0.8, 1.0 and
        // 1.3 have the mean 1.03, so ref = 1. It must be settled before the factors are
        // overwritten.
        for (size_t j = 1; j < libraries; j++)
            if (std::fabs(factor[j] - mean) < std::fabs(factor[ref] - mean)) ref = j;
        for (size_t j = 0; j < libraries; j++)
            factor[j] = tmm_factor(columns[j], columns[ref], items, total[j], total[ref]);
    }
    double log_sum = 0;
    for (double f : factor) log_sum += std::log(f);
    // Only the ratios between factors count: 2 and 8 have the geometric mean 4 and become 0.5 and
    // 2, whose product is 1.
    const double geometric = std::exp(log_sum / static_cast<double>(libraries));
    for (size_t j = 0; j < libraries; j++) size[j] = total[j] * (factor[j] / geometric);
    return status::ok;
}

void group_tails(const int32_t *const *columns, size_t items, const double *size,
                 const library_groups &groups, const double *dispersion, double common,
                 double *sum1, double *sum2, double *p_lower, double *p_upper, double *p_two_sided,
                 double *log_smaller, int threads) {
    const size_t libraries = groups.group.size();
    // Under the null hypothesis both groups share the abundance: one group.
    const std::vector<int> together(libraries, 0);
    const library_groups pooled = make_groups(together.data(), libraries);
    const double m1 = static_cast<double>(groups.members[0].size());
    const double m2 = static_cast<double>(groups.members[1].size());
    const auto test = [&](size_t i, double *pseudo, const int32_t **row) {
        // Column pointers moved on by i present item i as a table of one row, with its own
        // dispersion at dispersion + i.
        for (size_t j = 0; j < libraries; j++) row[j] = columns[j] + i;
        pseudo_counts(row, 1, size, pooled, dispersion + i, true, common, pseudo, false);
        double a = 0, b = 0;
        for (size_t j : groups.members[0]) a += pseudo[j];
        for (size_t j : groups.members[1]) b += pseudo[j];
        // The tails take whole counts: sums of 7.6 and 12.3 become 8 and 12, tested as 8 out of
        // 20.
        a = std::nearbyint(a);
        b = std::nearbyint(b);
        sum1[i] = a;
        sum2[i] = b;
        // With 3 libraries in the first group and d = 0.1 the first shape parameter is 30. d must
        // be above 0.
        const double d = dispersion[i];
        const beta_binomial_tails_result t = beta_binomial_tails(
            static_cast<int64_t>(a), static_cast<int64_t>(a + b), m1 / d, m2 / d);
        // X = x1: its lower tail is p_upper, its upper tail p_lower.
        p_lower[i] = t.upper;
        p_upper[i] = t.lower;
        // The cap matters where both tails exceed one half.
        p_two_sided[i] = std::min(1.0, 2.0 * std::min(t.lower, t.upper));
        // The logarithm is of the single smaller tail, not of the doubled value.
        log_smaller[i] = std::min(t.log_lower, t.log_upper);
    };
    // At one dispersion for every item, a row's test depends on its counts
    // alone: each distinct row once, then copied.
    bool one = true;
    for (size_t i = 1; i < items && one; i++) one = dispersion[i] == dispersion[0];
    row_classes classes;
    if (one) {
        std::vector<size_t> all(libraries);
        for (size_t j = 0; j < libraries; j++) all[j] = j;
        classes = classify_rows(columns, all.data(), libraries, items);
    }
    // With one dispersion r counts classes, and classes.first maps it to a row; otherwise r is the
    // row itself.
    const size_t tested = one ? classes.first.size() : items;
    parallel_chunks(tested, threads, [&](size_t, size_t begin, size_t end) {
        std::vector<double> pseudo(libraries);
        std::vector<const int32_t *> row(libraries);
        for (size_t r = begin; r < end; r++) test(one ? classes.first[r] : r, pseudo.data(), row.data());
    });
    if (!one) return;
    parallel_for(items, threads, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; i++) {
            // classes.of gives the tested row that item i repeats. Tested rows are skipped and
            // never written here, so threads can read them freely.
            const size_t f = classes.of[i];
            if (f == i) continue;
            sum1[i] = sum1[f];
            sum2[i] = sum2[f];
            p_lower[i] = p_lower[f];
            p_upper[i] = p_upper[f];
            p_two_sided[i] = p_two_sided[f];
            log_smaller[i] = log_smaller[f];
        }
    });
}

}  // namespace quorvel::detail
