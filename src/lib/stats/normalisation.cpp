#include "lib/stats/normalisation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace quorvel::detail {

namespace {

// The ranks (from 1) of v, ties taking the mean of the ranks they span, as
// R's rank() gives them.
std::vector<double> mean_ranks(const std::vector<double> &v) {
    std::vector<size_t> order(v.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> rank(v.size());
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) j++;
        const double mean = (static_cast<double>(i + 1) + static_cast<double>(j + 1)) / 2;
        for (size_t k = i; k <= j; k++) rank[order[k]] = mean;
        i = j + 1;
    }
    return rank;
}

}  // namespace

double upper_quartile(std::vector<double> v) {
    if (v.empty()) return 0;
    const double at = static_cast<double>(v.size() - 1) * 0.75;  // exact: a multiple of 1/4
    const size_t lo = static_cast<size_t>(std::floor(at));
    const double h = at - static_cast<double>(lo);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
    const double below = v[lo];
    if (h == 0) return below;
    const double above = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(lo + 1), v.end());
    return above == below ? below : (1 - h) * below + h * above;
}

double tmm_factor(const int32_t *o, const int32_t *r, size_t n, double n_obs, double n_ref) {
    std::vector<double> m, a, v;
    for (size_t i = 0; i < n; i++) {
        if (o[i] == 0 || r[i] == 0) continue;  // M or A is not finite
        const tmm_term t = tmm_term_of(o[i], r[i], n_obs, n_ref);
        m.push_back(t.m);
        a.push_back(t.a);
        v.push_back(t.v);
    }
    double largest = 0;
    for (double d : m) largest = std::max(largest, std::fabs(d));
    if (largest < TMM_FLAT) return 1;
    const tmm_bounds kept = tmm_bounds_of(static_cast<double>(m.size()));
    const std::vector<double> rank_m = mean_ranks(m), rank_a = mean_ranks(a);
    double sum = 0, weights = 0;
    for (size_t i = 0; i < m.size(); i++) {
        if (!kept.holds(rank_m[i], rank_a[i])) continue;
        sum += m[i] / v[i];
        weights += 1 / v[i];
    }
    return tmm_factor_of(sum, weights);
}

double tmm_factor_of(double sum, double weights) {
    // No item kept (or weights of 0, where a count is its whole library): no scaling.
    const double mean = sum / weights;
    return std::isfinite(mean) ? std::exp2(mean) : 1;
}

void upper_quartiles(const int32_t *x, const int32_t *y, size_t n, double *q1, double *q2) {
    std::vector<double> xs, ys;
    for (size_t i = 0; i < n; i++) {
        if (x[i] == 0 && y[i] == 0) continue;
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    *q1 = upper_quartile(std::move(xs));
    *q2 = upper_quartile(std::move(ys));
}

status effective_sizes(const int32_t *x, const int32_t *y, size_t n, int64_t n1, int64_t n2,
                       normalisation norm, double *size1, double *size2) {
    const double s1 = static_cast<double>(n1), s2 = static_cast<double>(n2);
    *size1 = s1;
    *size2 = s2;
    if (norm == normalisation::total) return status::ok;
    double q1, q2;
    upper_quartiles(x, y, n, &q1, &q2);
    double f1 = q1 / s1, f2 = q2 / s2;  // the factors before their geometric mean is taken out
    if (norm == normalisation::upper_quartile) {
        if (!(q1 > 0 && q2 > 0)) return status::zero_upper_quartile;
    } else {
        // The reference: the share closer to the mean of the two (the mean
        // rounded once, as R's mean() rounds it), library 1 on a tie.
        if (tmm_reference_is_1(f1, f2)) {
            f1 = 1;
            f2 = tmm_factor(y, x, n, s2, s1);
        } else {
            f1 = tmm_factor(x, y, n, s1, s2);
            f2 = 1;
        }
    }
    scaled_sizes(s1, s2, f1, f2, size1, size2);
    return status::ok;
}

bool tmm_reference_is_1(double f1, double f2) {
    const double mean = f1 / 2 + f2 / 2;
    return std::fabs(f1 - mean) <= std::fabs(f2 - mean);
}

void scaled_sizes(double s1, double s2, double f1, double f2, double *size1, double *size2) {
    const double mean = std::sqrt(f1 * f2);
    *size1 = s1 * (f1 / mean);
    *size2 = s2 * (f2 / mean);
}

}  // namespace quorvel::detail
