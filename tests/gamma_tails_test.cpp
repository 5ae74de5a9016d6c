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
