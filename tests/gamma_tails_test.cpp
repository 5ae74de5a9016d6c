// The incomplete gamma tails and their inverse against R's pgamma
// (tests/data/gamma_tails_reference.inc, made by
// tests/tools/gamma_tails_reference.R): the error of each tail as a
// probability (the error of its logarithm), and the quantile of the
// smaller tail back to t, region by region of the shape, from far below
// the mean to far above it.
#include "lib/special/gamma_tails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace quorvel::detail;

namespace {

struct row {
    double a, t, log_lower, log_upper;
};

const row kRows[] = {
#include "data/gamma_tails_reference.inc"
};

// The bound of each region of shapes, at a few times the error measured
// there: the shared factor t^a e^-t / Gamma(a) is formed from its
// logarithm, whose terms grow with a and t, so that its absolute error (the
// relative error of the tail) grows with them.
TEST(GammaTails, AgreeWithR) {
    struct region {
        double up_to_a, tail_bound, quantile_bound;
    };
    // measured (tails / quantiles): 2.8e-14 / 5.6e-15 (a <= 2.5, the worst
    // at t = 160, where the rounding of t alone moves the tail by 3.6e-14),
    // 1.1e-13 / 2.2e-15 (a <= 40), 2.9e-13 / 1.0e-14 (a = 300),
    // 2.4e-11 / 1.8e-13 (a = 1e4)
    const region regions[] = {{2.5, 1e-13, 2e-14}, {40, 4e-13, 1e-14}, {300, 1e-12, 4e-14}, {1e4, 1e-10, 1e-12}};
    for (const region &g : regions) {
        double worst_tail = 0, worst_quantile = 0;
        const row *at_tail = kRows, *at_quantile = kRows;
        for (const row &r : kRows) {
            if (r.a > g.up_to_a || (&g != regions && r.a <= (&g - 1)->up_to_a)) continue;
            const double lower = log_gamma_lower(r.a, r.t), upper = log_gamma_upper(r.a, r.t);
            for (const double e : {std::fabs(lower - r.log_lower), std::fabs(upper - r.log_upper)})
                if (e > worst_tail) worst_tail = e, at_tail = &r;
            const bool smaller_lower = r.log_lower < r.log_upper;
            const double q = gamma_quantile(r.a, smaller_lower ? r.log_lower : r.log_upper, smaller_lower);
            const double e = std::fabs(q / r.t - 1);
            if (e > worst_quantile) worst_quantile = e, at_quantile = &r;
        }
        std::printf("a <= %g: tails worst %.3g (a %g, t %g); quantiles worst %.3g (a %g, t %g)\n", g.up_to_a,
                    worst_tail, at_tail->a, at_tail->t, worst_quantile, at_quantile->a, at_quantile->t);
        EXPECT_LE(worst_tail, g.tail_bound) << "a " << at_tail->a << " t " << at_tail->t;
        EXPECT_LE(worst_quantile, g.quantile_bound) << "a " << at_quantile->a << " t " << at_quantile->t;
    }
}

// The ends: t = 0 and ln p = -inf or 0.
TEST(GammaTails, Ends) {
    EXPECT_EQ(log_gamma_lower(2, 0), -INFINITY);
    EXPECT_EQ(log_gamma_upper(2, 0), 0);
    EXPECT_EQ(gamma_quantile(2, -INFINITY, true), 0);
    EXPECT_EQ(gamma_quantile(2, 0, false), 0);
    EXPECT_EQ(gamma_quantile(2, 0, true), INFINITY);
}

}  // namespace

namespace {

struct quantile_row {
    double a, log_p;
    int lower;
    double t;
};

const quantile_row kQuantiles[] = {
#include "data/gamma_quantile_reference.inc"
};

// The quantile for a log tail held exactly (tests/data/gamma_quantile_reference.inc,
// from mpmath at 50 digits, by tests/tools/gamma_quantile_reference.py),
// from starts as near as the pseudo-counts' cube-root guess and farther:
// its last step may be taken unevaluated, and must then be as good as one
// evaluated.
TEST(GammaTails, QuantileOfAnExactTail) {
    struct region {
        double up_to_a, bound;
    };
    // measured, the worst over the starts: 1.34e-14 (a <= 2.5), 3.1e-15
    // (a <= 40), 1.42e-14 (a = 300), 2.47e-13 (a = 1e4), where the tail's
    // own error, growing with a, sets them (Newton's steps to the end, each
    // evaluated: 1.03e-14, 2.2e-15, 1.13e-14, 1.83e-13)
    const region regions[] = {{2.5, 1.8e-14}, {40, 4e-15}, {300, 1.9e-14}, {1e4, 3.2e-13}};
    for (const region &g : regions) {
        double worst = 0;
        const quantile_row *at = kQuantiles;
        double at_start = 0;
        for (const quantile_row &r : kQuantiles) {
            if (r.a > g.up_to_a || (&g != regions && r.a <= (&g - 1)->up_to_a)) continue;
            for (const double off : {0.0, -1e-2, 1e-3, -1e-5, 1e-7, -1e-9}) {
                const double start = off == 0 ? 0 : r.t * (1 + off);
                const double q = gamma_quantile(r.a, r.log_p, r.lower != 0, start);
                const double e = std::fabs(q / r.t - 1);
                if (e > worst) worst = e, at = &r, at_start = off;
            }
        }
        std::printf("a <= %g: quantiles of exact tails worst %.3g (a %g, t %g, start off by %g)\n", g.up_to_a,
                    worst, at->a, at->t, at_start);
        EXPECT_LE(worst, g.bound) << "a " << at->a << " t " << at->t;
    }
}

}  // namespace
