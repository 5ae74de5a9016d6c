// The beta-binomial tails against exact sums, closed forms and their own
// symmetry.
#include "lib/special/beta_binomial.h"
#include "lib/special/beta_binomial_expansion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace quorvel::detail;

namespace {

struct reference_row {
    int64_t x, s;
    double a, b, lower, upper, log_lower, log_upper;
};

// Exact tails at 256 bits (tests/tools/beta_binomial_reference.py: sums of
// point probabilities from mpmath's log-gamma): s from 10 to 10^5, shapes
// 1/D for D from 1e-4 to 1 (equal, and in the ratio 4:1), x from 12
// standard deviations below the mean to 20 above, and the two ends.
const reference_row reference[] = {
#include "data/beta_binomial_reference.inc"
};

// Exact tails over a wider grid (tests/tools/beta_binomial_wide_reference.py,
// 256 bits): small shapes (1 to 10: dispersions 0.1 to 1 at equal sizes,
// among them the BCV of 0.4), shapes in the ratios 1/3, 10 and 100, counts
// from 10^3 to 2^31 - 1, from the centre to 40 standard deviations out and
// next to both ends of the support.
const reference_row wide_reference[] = {
#include "data/beta_binomial_wide_reference.inc"
};

double rel_err(double got, double want) {
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

std::string row_name(const reference_row &r) {
    return "x=" + std::to_string(r.x) + " s=" + std::to_string(r.s) + " a=" + std::to_string(r.a) +
           " b=" + std::to_string(r.b);
}

// The worst relative error of each tail, held at a few times the measured
// worst (the measured figures are in the comments).
TEST(BetaBinomialTails, MatchExactSums) {
    double worst = 0, worst_log = 0;
    std::string worst_row;
    for (const reference_row &r : reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(r.x, r.s, r.a, r.b);
        ASSERT_TRUE(t.ok) << row_name(r);
        for (const double e : {rel_err(t.lower, r.lower), rel_err(t.upper, r.upper)}) {
            if (e > worst) worst = e, worst_row = row_name(r);
        }
        // A logarithm to its own size, or to 1 near 0.
        worst_log = std::fmax(worst_log, std::fabs(t.log_lower - r.log_lower) / std::fmax(1, std::fabs(r.log_lower)));
        worst_log = std::fmax(worst_log, std::fabs(t.log_upper - r.log_upper) / std::fmax(1, std::fabs(r.log_upper)));
    }
    std::printf("worst relative error %.3g (%s), of the logarithms %.3g\n", worst, worst_row.c_str(), worst_log);
    // Measured: 1.3e-13 (deep in a tail, where the point probability's logarithm
    // is near -700 and keeps its absolute error), 5.9e-14 for the logarithms.
    EXPECT_LT(worst, 3e-13) << worst_row;
    EXPECT_LT(worst_log, 1.2e-13);
}

// Closed forms: BetaBinomial(s, 1, 1) is uniform on 0..s, and for a = 1
// P(X = 0) = B(1, s + b) / B(1, b) = b / (s + b).
TEST(BetaBinomialTails, ClosedForms) {
    for (const int64_t s : {int64_t{1}, int64_t{7}, int64_t{1000}, int64_t{123456}}) {
        for (const int64_t x : {int64_t{0}, s / 3, s}) {
            const beta_binomial_tails_result t = beta_binomial_tails(x, s, 1, 1);
            const double sd = static_cast<double>(s) + 1;
            EXPECT_LT(rel_err(t.lower, (static_cast<double>(x) + 1) / sd), 4e-15) << s << " " << x;
            EXPECT_LT(rel_err(t.upper, (static_cast<double>(s - x) + 1) / sd), 4e-15) << s << " " << x;
        }
        // a = 1: P(X = 0) = B(1, s + b) / B(1, b) = b / (s + b).
        const double b = 3.25;
        EXPECT_LT(rel_err(std::exp(beta_binomial_log_point(0, s, 1, b)), b / (static_cast<double>(s) + b)),
                  4e-15);
    }
}

// Swapping (x, a) with (s - x, b) swaps the tails bit for bit, summed or
// integrated.
TEST(BetaBinomialTails, SwapIsExact) {
    std::vector<reference_row> rows(std::begin(reference), std::end(reference));
    rows.insert(rows.end(), std::begin(wide_reference), std::end(wide_reference));
    for (const reference_row &r : rows) {
        const beta_binomial_tails_result t = beta_binomial_tails(r.x, r.s, r.a, r.b);
        const beta_binomial_tails_result m = beta_binomial_tails(r.s - r.x, r.s, r.b, r.a);
        EXPECT_EQ(t.lower, m.upper) << row_name(r);
        EXPECT_EQ(t.upper, m.lower) << row_name(r);
        EXPECT_EQ(t.log_lower, m.log_upper) << row_name(r);
        EXPECT_EQ(t.log_upper, m.log_lower) << row_name(r);
    }
}

// Where the standard deviation is above 300 the tails come from the
// quadrature; the exact sum of the terms (slow there, but independent)
// holds them, for sums to 10^7, dispersions 1e-4 to 1 (shapes equal and
// 4:1), from the mean to 40 standard deviations out.
TEST(BetaBinomialTails, QuadratureMatchesTheSum) {
    double worst = 0;
    std::string where;
    for (const int64_t s : {int64_t{3000}, int64_t{40000}, int64_t{700000}, int64_t{10000000}}) {
        for (const double d : {1e-4, 1e-2, 0.1, 1.0}) {
            for (const double ratio : {1.0, 4.0}) {
                const double a = ratio / d, b = 1 / d, n = a + b;
                const double sd = std::sqrt(static_cast<double>(s) * a * b * (n + static_cast<double>(s)) / (n * n * (n + 1)));
                if (sd < 300 || sd > 40000) continue;
                for (const double z : {0.0, 0.3, 1.0, 3.0, 10.0, 40.0}) {
                    const int64_t x = static_cast<int64_t>(std::ceil(static_cast<double>(s) * a / n + z * sd));
                    if (x >= s) continue;
                    const double q = beta_binomial_tails(x, s, a, b).log_upper;
                    const double e = std::fabs(q - beta_binomial_upper_log_sum(x, s, a, b)) / std::fmax(1, std::fabs(q));
                    if (e > worst) worst = e, where = std::to_string(x) + " " + std::to_string(s) + " " + std::to_string(a) + " " + std::to_string(b);
                }
            }
        }
    }
    std::printf("quadrature against the sum: worst relative error of the logarithm %.3g (%s)\n", worst, where.c_str());
    EXPECT_LT(worst, 5e-13) << where;
}

TEST(BetaBinomialTails, RefusesArgumentsOutsideTheContract) {
    EXPECT_FALSE(beta_binomial_tails(-1, 10, 1, 1).ok);
    EXPECT_FALSE(beta_binomial_tails(11, 10, 1, 1).ok);
    EXPECT_FALSE(beta_binomial_tails(0, 10, 0, 1).ok);
    EXPECT_FALSE(beta_binomial_tails(0, 10, 1, INFINITY).ok);
    EXPECT_FALSE(beta_binomial_tails(0, int64_t{4294967297}, 1, 1).ok);
    EXPECT_TRUE(std::isnan(beta_binomial_tails(0, 10, NAN, 1).lower));
}

}  // namespace

// The same rows by region: where a tail is at least 1e-6 it is a sum of
// few terms' rounding (or a quadrature's) and no deviance of hundreds
// carries its absolute error into it, so it is held near the level
// measured (33.1 units of 2^-53, at the mean of s = 10000, a = 200, b =
// 50), not to the bound of the deep tails above: a sum left to run where
// the quadrature should take over, or never anchored afresh, is worse.
TEST(BetaBinomialTails, NearTheCentreAtTheMeasuredLevel) {
    double worst = 0;
    std::string worst_row;
    for (const reference_row &r : reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(r.x, r.s, r.a, r.b);
        for (const auto &tail : {std::make_pair(t.lower, r.lower), std::make_pair(t.upper, r.upper)}) {
            if (!(tail.second >= 1e-6)) continue;
            const double e = rel_err(tail.first, tail.second) / 0x1p-53;
            if (e > worst) worst = e, worst_row = row_name(r);
        }
    }
    std::printf("worst error of the tails above 1e-6: %.3g units of 2^-53 (%s)\n", worst,
                worst_row.c_str());
    EXPECT_LT(worst, 38) << worst_row;
}

namespace {


// The worst error in each region, in units of 2^-53: the tails where they
// are at least 1e-6, the tails below that (down to the double range, per
// unit of |ln P|), and the logarithms (to their own size, or to 1 near 0), each for sums up to
// 10^5 (mostly summed) and above (mostly integrated).
struct region_errors {
    double worst[3][2] = {};
    std::string where[3][2];
    void note(int region, int64_t s, double e, const std::string &row) {
        const int big = s > 100000;
        if (e > worst[region][big]) worst[region][big] = e, where[region][big] = row;
    }
};

TEST(BetaBinomialTails, WideGridMatchesExactSumsByRegion) {
    region_errors r;
    for (const reference_row &w : wide_reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(w.x, w.s, w.a, w.b);
        ASSERT_TRUE(t.ok) << row_name(w);
        for (const auto &tail : {std::make_pair(t.lower, w.lower), std::make_pair(t.upper, w.upper)}) {
            if (!(tail.second >= 1e-300)) continue;
            const bool centre = tail.second >= 1e-6;
            // Below, a point probability's logarithm keeps its absolute
            // error, which the tail carries as a relative one: the error
            // per unit of |ln P|.
            const double scale = centre ? 1 : std::fmax(1, -std::log(tail.second));
            r.note(centre ? 0 : 1, w.s, rel_err(tail.first, tail.second) / scale / 0x1p-53, row_name(w));
        }
        for (const auto &log : {std::make_pair(t.log_lower, w.log_lower), std::make_pair(t.log_upper, w.log_upper)})
            r.note(2, w.s, std::fabs(log.first - log.second) / std::fmax(1, std::fabs(log.second)) / 0x1p-53,
                   row_name(w));
    }
    const char *names[3] = {"tails >= 1e-6", "tails < 1e-6 / |ln P|", "logarithms"};
    // Measured (units of 2^-53), s <= 10^5 and above, held at 1.3 times: the
    // worst near the centre at shapes 3162 and 316 (x = 9074 of 10^4 and
    // 9090909 of 10^7, by the series).
    const double measured[3][2] = {{44.7, 39.5}, {9.45, 3.45}, {45.0, 39.0}};
    for (int i = 0; i < 3; i++) {
        for (int big = 0; big < 2; big++) {
            std::printf("%-22s s %s 1e5: worst %.3g units of 2^-53 (%s)\n", names[i], big ? "> " : "<=",
                        r.worst[i][big], r.where[i][big].c_str());
            EXPECT_LT(r.worst[i][big], 1.3 * measured[i][big]) << names[i] << " " << r.where[i][big];
        }
    }
}

}  // namespace

namespace {

// Exact tails where one shape is below 1 (tests/tools/beta_binomial_small_shape_reference.py,
// 256 bits): a from 0.01 to 0.9 against b from 100 to 2000, s from 10^4 to 2^31 - 1.
const reference_row small_shape_reference[] = {
#include "data/beta_binomial_small_shape_reference.inc"
};

// By region as above. The summed tails (standard deviation to 300) keep the
// point probability's error; where the spread is wide the quadrature, not
// a sum of millions of slowly falling terms (which left 10^6 units).
TEST(BetaBinomialTails, SmallShapesMatchExactSumsByRegion) {
    region_errors r;
    for (const reference_row &w : small_shape_reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(w.x, w.s, w.a, w.b);
        ASSERT_TRUE(t.ok) << row_name(w);
        // The libraries swapped: the same tails, swapped bit for bit.
        const beta_binomial_tails_result m = beta_binomial_tails(w.s - w.x, w.s, w.b, w.a);
        EXPECT_EQ(t.lower, m.upper) << row_name(w);
        EXPECT_EQ(t.upper, m.lower) << row_name(w);
        EXPECT_EQ(t.log_lower, m.log_upper) << row_name(w);
        EXPECT_EQ(t.log_upper, m.log_lower) << row_name(w);
        for (const auto &tail : {std::make_pair(t.lower, w.lower), std::make_pair(t.upper, w.upper)}) {
            if (!(tail.second >= 1e-300)) continue;
            const bool centre = tail.second >= 1e-6;
            const double scale = centre ? 1 : std::fmax(1, -std::log(tail.second));
            r.note(centre ? 0 : 1, w.s, rel_err(tail.first, tail.second) / scale / 0x1p-53, row_name(w));
        }
        for (const auto &log : {std::make_pair(t.log_lower, w.log_lower), std::make_pair(t.log_upper, w.log_upper)})
            r.note(2, w.s, std::fabs(log.first - log.second) / std::fmax(1, std::fabs(log.second)) / 0x1p-53,
                   row_name(w));
    }
    const char *names[3] = {"tails >= 1e-6", "tails < 1e-6 / |ln P|", "logarithms"};
    // Measured (units of 2^-53), s <= 10^5 and above, held at 1.3 times:
    // the worst above 10^5 integrated (x = 60 of 10^8, a = 1e-4); at and
    // below, summed (x = 31 of 10^4, a = 0.01). The small tails below the
    // mean at a = 1e-4 are within 500 (2.4e4 as one minus the lower tail).
    // No row above 10^5 has a tail below 1e-6.
    const double measured[3][2] = {{90.2, 526}, {3.03, 1}, {51.4, 138}};
    for (int i = 0; i < 3; i++) {
        for (int big = 0; big < 2; big++) {
            std::printf("%-22s s %s 1e5: worst %.3g units of 2^-53 (%s)\n", names[i], big ? "> " : "<=",
                        r.worst[i][big], r.where[i][big].c_str());
            EXPECT_LT(r.worst[i][big], 1.3 * measured[i][big]) << names[i] << " " << r.where[i][big];
        }
    }
}

}  // namespace

namespace {

// The series for large s against the shapes, alone, on every reference row
// (and its mirror) where it holds: by region (shapes of at least 1, or a
// shape below 1; tails of at least 1e-6, and smaller ones per unit of
// |ln P|), held at 1.3 times the measured worst, and taken on enough rows
// that a gate shut by mistake shows (it holds on 469 of them).
TEST(BetaBinomialTails, SeriesMatchesExactSumsWhereItHolds) {
    region_errors r;
    int used = 0;
    auto check = [&](const reference_row &r0) {
        for (int side = 0; side < 2; side++) {
            reference_row w = r0;
            if (side) w = {r0.s - r0.x, r0.s, r0.b, r0.a, r0.upper, r0.lower, r0.log_upper, r0.log_lower};
            if (!(static_cast<double>(w.x) > static_cast<double>(w.s) * (w.a / (w.a + w.b)))) continue;
            const double l = beta_binomial_upper_log_expansion(w.x, w.s, w.a, w.b);
            if (std::isnan(l)) continue;
            used++;
            // region_errors' second index: 1 where a shape is below 1.
            const int64_t group = w.a < 1 || w.b < 1 ? int64_t{200000} : 0;
            if (w.upper >= 1e-6)
                r.note(0, group, rel_err(std::exp(l), w.upper) / 0x1p-53, row_name(w));
            else
                r.note(1, group, std::fabs(l - w.log_upper) / std::fmax(1, std::fabs(w.log_upper)) / 0x1p-53,
                       row_name(w));
        }
    };
    for (const reference_row &w : reference) check(w);
    for (const reference_row &w : wide_reference) check(w);
    for (const reference_row &w : small_shape_reference) check(w);
    std::printf("series on %d rows\n", used);
    EXPECT_GE(used, 400);
    const char *names[2] = {"tails >= 1e-6", "tails < 1e-6 / |ln P|"};
    // Measured (units of 2^-53), shapes of at least 1 and a shape below 1:
    // the worst at x = 909091 of 10^7, shapes 316 and 3162, and at x = 500 of
    // 10^8, shapes 0.01 and 2000 (where the quadrature was off by 962).
    const double measured[2][2] = {{39.5, 294.7}, {3.25, 1.85}};
    for (int i = 0; i < 2; i++) {
        for (int small = 0; small < 2; small++) {
            std::printf("series %-22s %s: worst %.3g units of 2^-53 (%s)\n", names[i],
                        small ? "a shape < 1" : "shapes >= 1", r.worst[i][small], r.where[i][small].c_str());
            EXPECT_LE(r.worst[i][small], 1.3 * measured[i][small]) << names[i] << " " << r.where[i][small];
        }
    }
}

}  // namespace

// Equal shapes and odd s: by symmetry P(X >= (s + 1) / 2) = 1/2 exactly, a
// closed form for the series at the centre (its beta tail at the edge 1/2
// and its corrections, which vanish there by the same symmetry). Measured:
// 17 units of 2^-53.
TEST(BetaBinomialTails, SeriesAtTheCentreOfEqualShapes) {
    for (const int64_t s : {int64_t{100001}, int64_t{10000001}, int64_t{2147483647}}) {
        for (const double a : {1.5, 10.0, 100.0}) {
            const int64_t x = (s + 1) / 2;
            const double l = beta_binomial_upper_log_expansion(x, s, a, a);
            ASSERT_FALSE(std::isnan(l)) << s << " " << a;
            EXPECT_LT(rel_err(std::exp(l), 0.5), 1.3 * 17 * 0x1p-53) << s << " " << a;
            EXPECT_LT(rel_err(beta_binomial_tails(x, s, a, a).upper, 0.5), 1.3 * 17 * 0x1p-53) << s << " " << a;
        }
    }
}

namespace {

struct tiny_mean_row {
    int64_t x, s;
    double a, b, upper;
};

// Exact upper tails where both shapes are at most 1 and the mean is below 1
// (tests/tools/beta_binomial_tiny_mean_reference.py, 256 bits): what a very
// large dispersion at very unequal sizes gives, s from 10^8 to 2^31 - 1.
const tiny_mean_row tiny_mean_reference[] = {
#include "data/beta_binomial_tiny_mean_reference.inc"
};

// There no bound stops a sum, which ran over the whole support (up to 12 s
// a tail, and off by up to 2.5e-11 at s = 10^9): the points below the
// quadrature's first count, then the integral. Held at 1.3 times the worst
// measured, 2270 units of 2^-53 (4 of 2^31 - 1, a = 1e-9, b = 1; 4.9e-13).
TEST(BetaBinomialTails, TinyMeansWithBothShapesBelowOneMatchExactSums) {
    double worst = 0;
    for (const tiny_mean_row &w : tiny_mean_reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(w.x, w.s, w.a, w.b);
        ASSERT_TRUE(t.ok);
        const double units = rel_err(t.upper, w.upper) / 0x1p-53;
        worst = std::fmax(worst, units);
        EXPECT_LT(units, 1.3 * 2270) << w.x << " of " << w.s << " at " << w.a << ", " << w.b;
        // The libraries swapped: the same tail, as the lower one.
        EXPECT_EQ(beta_binomial_tails(w.s - w.x, w.s, w.b, w.a).lower, t.upper);
    }
    std::printf("worst %.3g units of 2^-53 on %zu rows\n", worst, std::size(tiny_mean_reference));
}

}  // namespace

namespace {

// Exact upper tails far below the mean at small shapes
// (tests/tools/beta_binomial_skewed_reference.py, 256 bits): at a = 1e-4,
// tails of about 0.002, where one minus the lower tail (of 0.998) was off by
// up to 4.1e-12; at 1e-3 and 1e-2, tails of 0.01 to 0.2.
const tiny_mean_row skewed_reference[] = {
#include "data/beta_binomial_skewed_reference.inc"
};

// Tails below 2^-7 from the integral at x (or 10 and the points below it),
// the rest as one minus the lower tail, which is the more accurate there
// (the integral was off by up to 4.4e-13 at a = 1e-2). Held at 1.3 times
// the worst measured in units of 2^-53: 3730 below 2^-7 (4.1e-13, at
// s = 2^31 - 1), 1097 above (1.2e-13).
TEST(BetaBinomialTails, SmallTailsFarBelowTheMeanMatchExactSums) {
    const double measured[2] = {3730, 1097};
    double worst[2] = {0, 0};
    for (const tiny_mean_row &w : skewed_reference) {
        const beta_binomial_tails_result t = beta_binomial_tails(w.x, w.s, w.a, w.b);
        ASSERT_TRUE(t.ok);
        const int region = w.upper < 0x1p-7 ? 0 : 1;
        const double units = rel_err(t.upper, w.upper) / 0x1p-53;
        worst[region] = std::fmax(worst[region], units);
        EXPECT_LT(units, 1.3 * measured[region]) << w.x << " of " << w.s << " at " << w.a << ", " << w.b;
        EXPECT_EQ(beta_binomial_tails(w.s - w.x, w.s, w.b, w.a).lower, t.upper);
    }
    std::printf("worst %.4g units of 2^-53 below 2^-7, %.4g above, on %zu rows\n", worst[0], worst[1],
                std::size(skewed_reference));
}

}  // namespace
