#include "lib/stats/pseudo_counts.h"

#include <cmath>
#include <limits>

#include "lib/special/gamma_tails.h"
#include "lib/special/log_gamma.h"
#include "util/parallel.h"

namespace quorvel::detail {

double quantile_map_at(double x, double m1, double m2, double d, double log_gamma_shape2) {
    if (!(m1 > 0)) return 0;
    const double v1 = m1 + d * (m1 * m1);
    const double v2 = m2 + d * (m2 * m2);
    // Normal: the same standardised deviate.
    const double normal = m2 + std::sqrt(v2) * ((x - m1) / std::sqrt(v1));
    // Gamma: shape mu^2 / v, scale v / mu; the same tail probability.
    const double shape1 = (m1 * m1) / v1, scale1 = v1 / m1;
    const double shape2 = (m2 * m2) / v2, scale2 = v2 / m2;
    const bool lower = x < m1;
    const double log_p = lower ? log_gamma_lower(shape1, x / scale1) : log_gamma_upper(shape1, x / scale1);
    // Newton's start: the Wilson-Hilferty cube-root normal deviate of x
    // under the first gamma, put back under the second.
    const double t1 = x / scale1;
    const double z = (std::cbrt(t1 / shape1) - (1 - 1 / (9 * shape1))) / std::sqrt(1 / (9 * shape1));
    const double root = 1 - 1 / (9 * shape2) + z * std::sqrt(1 / (9 * shape2));
    const double start = root > 0 ? shape2 * root * root * root : 0;
    const double gamma = scale2 * gamma_quantile_at(shape2, log_gamma_shape2, log_p, lower, start);
    return (normal + gamma) / 2;
}

double log_abundance(const double *y, const double *size, size_t m, double d) {
    double total = 0, total_size = 0;
    for (size_t j = 0; j < m; j++) {
        total += y[j];
        total_size += size[j];
    }
    if (!(total > 0)) return -std::numeric_limits<double>::infinity();
    double beta = std::log(total / total_size);
    if (d == 0) return beta;
    // The score falls with beta: Newton's steps, halved while they overshoot
    // to a score of larger size.
    const auto score = [&](double b, double *slope) {
        double s = 0, ds = 0;
        const double lambda = std::exp(b);
        for (size_t j = 0; j < m; j++) {
            const double mu = size[j] * lambda;
            const double w = 1 + d * mu;
            s += (y[j] - mu) / w;
            ds -= mu * (1 + d * y[j]) / (w * w);
        }
        *slope = ds;
        return s;
    };
    double slope;
    double s = score(beta, &slope);
    for (int iteration = 0; iteration < 100 && s != 0; iteration++) {
        double step = -s / slope;
        // A step below the rounding of beta leaves it as it is: converged
        // (the score there is s again, and no halving can change that).
        if (beta + step == beta) break;
        double next_slope, next = score(beta + step, &next_slope);
        for (int halving = 0; halving < 60 && !(std::fabs(next) < std::fabs(s)); halving++) {
            step /= 2;
            if (beta + step == beta) break;
            next = score(beta + step, &next_slope);
        }
        if (!(std::fabs(next) < std::fabs(s))) break;
        beta += step;
        s = next;
        slope = next_slope;
        // Converged, or so near that the next step, of the order of this
        // one's square, is below the rounding of beta: taken unevaluated.
        if (std::fabs(step) <= 1e-15 * std::fmax(1, std::fabs(beta))) break;
        if (std::fabs(step) < 1e-9) {
            beta -= s / slope;
            break;
        }
    }
    return beta;
}

library_groups make_groups(const int *group, size_t libraries) {
    library_groups g;
    g.group.assign(group, group + libraries);
    for (size_t j = 0; j < libraries; j++) {
        const size_t k = static_cast<size_t>(group[j]);
        if (g.members.size() <= k) g.members.resize(k + 1);
        g.members[k].push_back(j);
    }
    return g;
}

double common_size(const double *size, size_t libraries) {
    double sum = 0;
    for (size_t j = 0; j < libraries; j++) sum += std::log(size[j]);
    return std::exp(sum / static_cast<double>(libraries));
}

namespace {

// One group's pseudo-counts of item i at dispersion d into its row of out
// (y and n: scratch of the group's size).
void move_group(const int32_t *const *columns, size_t i, const double *size,
                const std::vector<size_t> &members, double d, double common, bool clamp,
                double *out_row, double *y, double *n) {
    const size_t m = members.size();
    for (size_t k = 0; k < m; k++) {
        y[k] = columns[members[k]][i];
        n[k] = size[members[k]];
    }
    const double lambda = std::exp(log_abundance(y, n, m, d));
    // Every library of the group goes to the same mean: one shape.
    const double m2 = common * lambda, v2 = m2 + d * (m2 * m2);
    const double lga2 = m2 > 0 ? log_gamma((m2 * m2) / v2) : 0;
    for (size_t k = 0; k < m; k++) {
        const double v = quantile_map_at(y[k], n[k] * lambda, m2, d, lga2);
        out_row[members[k]] = clamp ? std::fmax(v, 0.0) : v;
    }
}

}  // namespace

std::vector<row_classes> group_row_classes(const int32_t *const *columns, size_t items,
                                           const library_groups &groups, int threads) {
    std::vector<row_classes> c(groups.members.size());
    parallel_each(c.size(), threads, [&](size_t g) {
        const auto &members = groups.members[g];
        c[g] = classify_rows(columns, members.data(), members.size(), items);
    });
    return c;
}

void pseudo_counts(const int32_t *const *columns, size_t items, const double *size,
                   const library_groups &groups, const double *dispersion, bool one_dispersion,
                   double common, double *out, bool clamp, int threads,
                   const std::vector<row_classes> *classes) {
    const size_t libraries = groups.group.size();
    if (classes && one_dispersion) {
        // Each group's distinct rows once, then copied to the items that repeat them.
        for (size_t g = 0; g < groups.members.size(); g++) {
            const auto &members = groups.members[g];
            const row_classes &c = (*classes)[g];
            parallel_chunks(c.first.size(), threads, [&](size_t, size_t begin, size_t end) {
                std::vector<double> y(members.size()), n(members.size());
                for (size_t r = begin; r < end; r++) {
                    const size_t i = c.first[r];
                    move_group(columns, i, size, members, dispersion[0], common, clamp,
                               out + i * libraries, y.data(), n.data());
                }
            });
            parallel_for(items, threads, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; i++)
                    if (c.of[i] != i)
                        for (size_t j : members) out[i * libraries + j] = out[c.of[i] * libraries + j];
            });
        }
        return;
    }
    parallel_chunks(items, threads, [&](size_t, size_t begin, size_t end) {
        std::vector<double> y(libraries), n(libraries);
        for (size_t i = begin; i < end; i++) {
            const double d = one_dispersion ? dispersion[0] : dispersion[i];
            for (const auto &members : groups.members)
                move_group(columns, i, size, members, d, common, clamp, out + i * libraries, y.data(),
                           n.data());
        }
    });
}

}  // namespace quorvel::detail
