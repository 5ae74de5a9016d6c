// The library's tails of a count against exact tails, and the identities
// they must keep across the switches between their methods.
#include "lib/special/count_tails.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <quorvel/quorvel.hpp>

#include "lib/scan/tails.h"
#include "lib/special/binomial_point.h"
#include "lib/special/tail_quadrature.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

double rel_err(double got, double want) {
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

std::string args(int64_t x, int64_t y, int64_t n1, int64_t n2) {
    return "x=" + std::to_string(x) + " y=" + std::to_string(y) + " n1=" + std::to_string(n1) +
           " n2=" + std::to_string(n2);
}

// Exact tails (binomial sums in mpmath at 240 bits, p the double n1 / (n1 +
// n2) taken as exact; tests/tools/tail_reference.py grid): counts 0 to 2^31
// - 2 in every decade, six pairs of sizes (two with ratios that are no
// short binary fraction), y at the centre, 0.3 to 15 standard deviations
// out on both sides, and where a tail is near e^-50, e^-300, e^-690
// (1e-300), e^-1000 and e^-5000 (the last two below the double range: only
// their logarithms count).
struct reference_row {
    int64_t x, y, n1, n2;
    double lower, upper, log_lower, log_upper, above;
};
const reference_row kReference[] = {
#include "data/tail_reference.inc"
};

// Worst relative error of a tail (of at least the smallest normal double)
// seen on the grid is 1.0e-14, deep in the tails where the deviance of
// hundreds carries units of its last place into the result; near the
// centre it is a few units of 1e-16.
constexpr double kTailTolerance = 2.5e-14;
// The logarithms: a few units in their last place, except that the
// logarithm of a tail near 1 is about minus its complement, with the
// complement's relative error.
double log_tolerance(double want) { return std::fabs(want) >= 2 ? 4e-15 : kTailTolerance; }

// (The grid is at the double ratio: the public functions, which take the
// exact ratio, are checked against exact tails there in ratio_tails_test.)
TEST(CountTails, ExactTailsAtTheDoubleRatio) {
    int checked = 0;
    for (const reference_row &r : kReference) {
        SCOPED_TRACE(args(r.x, r.y, r.n1, r.n2));
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        const count_tails_result t = accurate_tails(x, y, library_ratio(r.n1, r.n2), true);
        ASSERT_TRUE(t.converged);
        if (r.lower >= DBL_MIN) {
            EXPECT_LE(rel_err(t.lower, r.lower), kTailTolerance) << t.lower;
        }
        if (r.upper >= DBL_MIN) {
            EXPECT_LE(rel_err(t.upper, r.upper), kTailTolerance) << t.upper;
        }
        EXPECT_LE(rel_err(t.log_lower, r.log_lower), log_tolerance(r.log_lower)) << t.log_lower;
        EXPECT_LE(rel_err(t.log_upper, r.log_upper), log_tolerance(r.log_upper)) << t.log_upper;
        // P(y' > y), the other tail of the same evaluation
        const count_tails_result c = count_tails(static_cast<double>(x), static_cast<double>(y),
                                                 split(library_ratio(r.n1, r.n2)), 1 << 20);
        if (r.above >= DBL_MIN) {
            EXPECT_LE(rel_err(c.above, r.above), kTailTolerance) << c.above;
        }
        checked++;
    }
    EXPECT_GT(checked, 2000);
}

// The tails of a whole table are the single item's, bit for bit.
TEST(CountTails, TableAndItemAgree) {
    const int32_t xs[] = {0, 5, 99, 100, 1000, 123456, 2147483646};
    const int32_t ys[] = {7, 5, 230, 101, 2010, 130000, 2147000000};
    double lower[7], upper[7];
    size_t failed = 1;
    ASSERT_EQ(tails(xs, ys, 7, 1000000, 999983, lower, upper, &failed, 2), status::ok);
    EXPECT_EQ(failed, 0u);
    for (int i = 0; i < 7; i++) {
        const tails_result t = tails(xs[i], ys[i], 1000000, 999983);
        EXPECT_EQ(t.lower, lower[i]);
        EXPECT_EQ(t.upper, upper[i]);
    }
    // Small counts at a ratio (3 : 7) whose 1 - p is not exact (the table splits
    // the ratio once, with its logarithms; the single item forms them).
    std::vector<int32_t> gx, gy;
    for (int32_t x = 0; x <= 300; x += 13)
        for (int32_t y = 0; y <= 900; y += 29) gx.push_back(x), gy.push_back(y);
    std::vector<double> gl(gx.size()), gu(gx.size());
    ASSERT_EQ(tails(gx.data(), gy.data(), gx.size(), 3, 7, gl.data(), gu.data(), &failed, 2),
              status::ok);
    for (size_t i = 0; i < gx.size(); i++) {
        const tails_result t = tails(gx[i], gy[i], 3, 7);
        ASSERT_EQ(t.lower, gl[i]) << gx[i] << " " << gy[i];
        ASSERT_EQ(t.upper, gu[i]) << gx[i] << " " << gy[i];
    }
}

// L(y) is nondecreasing and U(y) nonincreasing in y, on both sides of each
// switch between the methods: the side the tail is computed from, the
// continued fraction and the quadrature (both counts 1000 or more), and the
// quadrature's own reach (a range the odds fit in).
TEST(CountTails, MonotoneAcrossTheSwitches) {
    struct walk {
        int32_t x, y_from, y_to, n1, n2;
    };
    const walk walks[] = {
        {1000, 700, 1400, 1, 1},       // y = 999 | 1000: fraction | quadrature
        {1500, 600, 900, 3, 7},        // the centre, and the reach of the quadrature
        {100, 0, 400, 1, 1},
        {200, 250, 400, 1, 1},         // x + y = 511 | 512: ln-factorial table | deviances
        {5000, 3500, 6500, 1, 1},      // 20 sd either way
        {1000000, 996000, 1004000, 1, 1},
        {99, 0, 30000, 1, 100},        // x below the quadrature: the fraction throughout
        {2147483000, 2147382000, 2147483647, 1, 1},
        {40, 0, 200, 10, 1},
    };
    for (const walk &w : walks) {
        SCOPED_TRACE(args(w.x, w.y_from, w.n1, w.n2));
        tails_result prev = tails(w.x, w.y_from, w.n1, w.n2);
        for (int64_t y = int64_t{w.y_from} + 1; y <= w.y_to; y++) {
            const tails_result t = tails(w.x, static_cast<int32_t>(y), w.n1, w.n2);
            ASSERT_GE(t.lower, prev.lower) << "y=" << y;
            ASSERT_LE(t.upper, prev.upper) << "y=" << y;
            prev = t;
        }
    }
}

// L(y) + P(y' >= y + 1) = 1, each from an evaluation of its own, where
// both are large enough for their rounding to show; and swapping the
// libraries swaps the tails: with the sizes swapped, P(x' <= x | y) is
// P(y' >= y + 1 | x) and P(x' >= x | y) is P(y' <= y | x - 1). The sizes
// make p and 1 - p exact.
TEST(CountTails, ComplementAndSwapIdentities) {
    const int64_t sizes[][2] = {{1, 1}, {1, 3}, {5, 3}};
    const int32_t counts[] = {0, 3, 40, 99, 100, 700, 12345, 3000000, 1000000000};
    for (const auto &s : sizes)
        for (int32_t x : counts) {
            const double mean = (x + 1.0) * s[1] / s[0];
            const double sd = std::sqrt((x + 1.0) * s[1] / s[0] * (s[0] + s[1]) / s[0]);
            for (double z : {-2.0, -0.5, 0.0, 0.4, 1.5, 4.0}) {
                const double yd = std::floor(mean + z * sd);
                if (yd < 0 || yd >= INT32_MAX) continue;
                const int32_t y = static_cast<int32_t>(yd);
                SCOPED_TRACE(args(x, y, s[0], s[1]));
                const tails_result t = tails(x, y, s[0], s[1]);
                const tails_result next = tails(x, y + 1, s[0], s[1]);
                if (t.lower > 0.1 && next.upper > 0.1) {
                    EXPECT_NEAR(t.lower + next.upper, 1.0, 1e-14);
                }
                // (the continued fraction near the centre of counts up to
                // 1000 is good to about 1e-14, the quadrature to 1e-15)
                const tails_result swapped = tails(y, x, s[1], s[0]);
                EXPECT_LE(rel_err(swapped.lower, next.upper), 2e-14)
                    << swapped.lower << " " << next.upper;
                if (x > 0) {
                    EXPECT_LE(rel_err(swapped.upper, tails(x - 1, y, s[0], s[1]).lower), 2e-14);
                }
            }
        }
}

// The deviance D(k, m) = k ln(k / m) + m - k enters the point probability
// as exp(-D), so its absolute error is the probability's relative error:
// it must stay at a few units of 1e-16 where D is up to about 700 (tails
// down to 1e-300) and k is tens of thousands, on both sides of the switch
// from the series in v = (k - m) / (k + m) to the one-logarithm form at
// |v| = 0.1, where k ln(k / m) multiplies the logarithm's error by k, and
// of the switches to shorter series at |v| = 0.0316 and 0.00316.
// Exact values from mpmath at 200 bits, m the double as given, as pairs.
TEST(CountTails, DeviancesToTheirLastPlace) {
    struct row {
        double k, m, hi, lo;
    };
    const row rows[] = {
        {13873, 18541.686730963138, 644.448109886893, -4.756910368316913e-14},  // v = -0.144
        {9800, 6533.25, 706.9330602572117, -5.056351316972446e-14},             // v = 0.200
        {30000, 24000.5, 694.1815459366189, -1.297686780843189e-14},            // v = 0.111
        {15000, 20010.75, 687.4585792440384, -3.904519120876961e-14},           // v = -0.143
        {1200, 3600.5, 1081.9985985046042, 5.5275148188974907e-14},             // v = -0.500
        {33000, 36800.125, 203.33354542170423, 2.0230375485531758e-16},         // v = -0.054
        {30000, 24570.259208731244, 560.0785700953941, -3.051722466910547e-14},         // 0.0995
        {30000, 36629.65019433648, 639.8308329723263, -1.5371403641159406e-14},         // -0.0995
        // Where the series takes fewer terms: v^2 on both sides of 1e-3 and 1e-5.
        {300000, 281677.16917111, 583.4240703868181, -3.267707857899649e-14},           // 0.0315
        {300000, 319706.67217517045, 620.2367836837557, -5.373333284615788e-14},        // -0.0318
        {30000000, 29811593.480536312, 594.1056575322771, 3.399669613454295e-14},       // 0.00315
        {30000000, 30191408.67960113, 608.036448589289, -1.2356307006661281e-14},       // -0.00318
        {40000, 39746.40642756036, 0.8072850970811103, -4.4798393190680875e-17},        // 0.00318
        {40000, 40252.79630837137, 0.7954748764075943, -2.5710566737911555e-18},        // -0.00315
        {2000000000, 1998736399.297822, 399.3398945520676, 1.4925347365034034e-15},     // 0.00032
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.k);
        const double_pair d = deviance(r.k, double_pair{r.m, 0});
        EXPECT_LE(std::fabs((d.hi - r.hi) + (d.lo - r.lo)), 2e-15);
    }
}

// The quadrature's sum in vectors of two lanes and of four (where this
// processor has them; the tails above come from the widest) to the same
// bits, across the switches between the lengths of f's series.
TEST(CountTails, QuadratureLanesAgree) {
    const double odds[] = {1.0, 0.3, 7.0 / 3, 1 / 31.0};
    int summed = 0;
    for (double x : {1000.0, 4000.0, 30000.0, 2e5, 5e6, 2e9})
        for (double t : odds)
            for (double z : {-9.0, -4.0, -0.5, 0.0, 1.0, 4.0, 9.0}) {
                const double y = std::floor(x / t + z * std::sqrt(x * (1 + t)) / t);
                const double alpha = x - y * t;
                const double four = tail_integral(x, y, t, alpha), two = tail_integral(x, y, t, alpha, 2);
                SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t));
                EXPECT_EQ(std::memcmp(&four, &two, sizeof four), 0) << four << " " << two;
                summed += four >= 0;
            }
    EXPECT_GT(summed, 60);  // most are in the quadrature's reach
}

// The exact product of a whole number and a double, split only on one side
// below 2^26: the pair two_product gives, on both sides of 2^26.
TEST(CountTails, WholeProductsAsExactProducts) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 100000; i++) {
        const double k = std::floor(std::ldexp(unit(rng), static_cast<int>(rng() % 33))) *
                         (i % 5 == 0 ? -1 : 1);
        const double b = std::ldexp(unit(rng) + 0.5, static_cast<int>(rng() % 200) - 100);
        const double_pair want = two_product(k, b), got = two_product_whole(k, b);
        ASSERT_EQ(std::memcmp(&want, &got, sizeof got), 0) << k << " " << b;
    }
}

// m 2^e as ldexp rounds it, normal and subnormal results, both signs.
TEST(CountTails, PowersOfTwoAsLdexp) {
    const double ms[] = {1.0, -0.75, 0.6180339887498949, 1.9999999999999998, 3.5e-300, 7e300};
    for (double m : ms)
        for (int e : {-2000, -1100, -1075, -1074, -1060, -1023, -1022, -1021, -3, 0, 5, 1000, 1023, 1024, 1100})
            EXPECT_EQ(times_power_of_two(m, e), std::ldexp(m, e)) << m << " " << e;
}

// The corners of the domain: counts 0 and 2^31 - 1, sizes far apart.
TEST(CountTails, CornersAreFiniteAndConverge) {
    const int32_t big = INT32_MAX;
    const int64_t sizes[][2] = {{1, 1}, {1, 1000000000}, {1000000000, 1}, {3, 7}};
    for (const auto &s : sizes)
        for (int32_t x : {0, 1, big - 1, big})
            for (int32_t y : {0, 1, big - 1, big}) {
                SCOPED_TRACE(args(x, y, s[0], s[1]));
                const count_tails_result t = count_tails(x, y, split(library_ratio(s[0], s[1])),
                                                         MAXIT_EXTENDED);
                EXPECT_TRUE(t.converged);
                EXPECT_TRUE(t.lower >= 0 && t.lower <= 1) << t.lower;
                EXPECT_TRUE(t.upper >= 0 && t.upper <= 1) << t.upper;
                EXPECT_TRUE(std::isfinite(t.log_lower) && t.log_lower <= 0) << t.log_lower;
                EXPECT_TRUE(std::isfinite(t.log_upper) && t.log_upper <= 0) << t.log_upper;
            }
}

// Point probabilities in closed form: g(0 | x) = p^(x + 1), g(y | 0) = p q^y,
// and a tail equal to its one term: P(y' <= 0) = p^(x + 1).
// Far in the tails (25 to 60 standard deviations out, where the tails
// fall from about 1e-140 to below the double range) the tails without
// logarithms skip their work where they can tell it would give 0 and 1:
// there they are those of the full evaluation (the one with logarithms,
// which never skips), and wherever the full evaluation gives a tail above
// 0 they are evaluated too. Both kinds occur at every depth. Asked for the
// logarithms only where a tail is below the normal range, they give the
// tails without logarithms and there the logarithms of the full evaluation.
TEST(CountTails, SkippedOnlyWhereTheTailsUnderflow) {
    std::mt19937_64 rng(11);
    int skipped = 0, kept_tiny = 0, tiny_logs = 0;
    for (double p : {0.5, 0.3, 0.6180339887498949}) {
        const split_ratio r = split(p);
        for (int i = 0; i < 3000; i++) {
            const double x = std::floor(std::exp2(std::uniform_real_distribution<double>(4, 30.9)(rng)));
            const double z = std::uniform_real_distribution<double>(25, 60)(rng) * (i % 2 ? 1 : -1);
            const double mean = (x + 1) * (1 - p) / p, sd = std::sqrt((x + 1) * (1 - p)) / p;
            const double y = std::floor(std::min(std::max(mean + z * sd, 0.0), 2147483646.0));
            const count_tails_result quick = count_tails(x, y, r, MAXIT_EXTENDED, false);
            const count_tails_result full = count_tails(x, y, r, MAXIT_EXTENDED, true);
            const std::string at = "x=" + std::to_string(x) + " y=" + std::to_string(y);
            if (quick.method == tail_method::underflow) {
                skipped++;
                EXPECT_EQ(full.direct, 0) << at;
                EXPECT_EQ(quick.lower, full.lower) << at;
                EXPECT_EQ(quick.upper, full.upper) << at;
                EXPECT_EQ(quick.above, full.above) << at;
                EXPECT_EQ(quick.above_direct, full.above_direct) << at;
            } else {
                EXPECT_EQ(quick.direct, full.direct) << at;
                kept_tiny += full.direct > 0 && full.direct < 1e-250;
            }
            const count_tails_result lazy = count_tails(x, y, r, MAXIT_EXTENDED, tail_logs::when_tiny);
            EXPECT_EQ(lazy.lower, quick.lower) << at;
            EXPECT_EQ(lazy.upper, quick.upper) << at;
            EXPECT_EQ(lazy.above, quick.above) << at;
            EXPECT_EQ(lazy.converged, quick.converged) << at;
            if (std::min(full.lower, full.upper) < std::numeric_limits<double>::min()) {
                tiny_logs++;
                EXPECT_EQ(lazy.log_lower, full.log_lower) << at;
                EXPECT_EQ(lazy.log_upper, full.log_upper) << at;
            }
        }
    }
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(kept_tiny, 500);
    EXPECT_GT(tiny_logs, skipped + 200);  // tiny tails evaluated in full too
    // Where the terms below y fall too slowly to bound the tail by g (at a
    // ratio of 1e-12, y = 2^31 - 2, x = 2000: by 1 - 9.3e-7 each), nothing
    // is skipped, however large the deviance.
    const split_ratio tiny = split(1e-12);
    const count_tails_result slow = count_tails(2000, 2147483646, tiny, MAXIT_EXTENDED, false);
    EXPECT_NE(slow.method, tail_method::underflow);
    EXPECT_EQ(slow.lower, 0);
}

// The exact products by fused multiply-adds (where the processor has them)
// give the point probabilities bit for bit as without, at every depth, near
// the centre and far from it, in both forms (counts to 511 from tables of
// ln n!, larger ones from deviances), at ratios given with and without
// their logarithms.
TEST(CountTails, FusedProductsChangeNothing) {
    std::mt19937_64 rng(5);
    int compared = 0;
    for (double p : {0.5, 0.3, 1e-7, 0.6180339887498949, 0.999}) {
        const split_ratio plain = split(p), with_logs = split_with_logs(p);
        for (int i = 0; i < 4000; i++) {
            const double x = std::floor(std::exp2(std::uniform_real_distribution<double>(0, 30.9)(rng)));
            const double z = std::uniform_real_distribution<double>(-40, 40)(rng);
            const double mean = (x + 1) * (1 - p) / p, sd = std::sqrt((x + 1) * (1 - p)) / p;
            const double y = std::floor(std::min(std::max(mean + z * sd, 0.0), 2147483646.0));
            for (const split_ratio *r : {&plain, &with_logs}) {
                const point_probability a = negative_binomial_point(x, y, *r, true, true);
                const point_probability b = negative_binomial_point(x, y, *r, true, false);
                const std::string at = "x=" + std::to_string(x) + " y=" + std::to_string(y);
                EXPECT_EQ(std::memcmp(&a.mantissa, &b.mantissa, sizeof a.mantissa), 0) << at;
                EXPECT_EQ(a.exponent, b.exponent) << at;
                EXPECT_EQ(std::memcmp(&a.log, &b.log, sizeof a.log), 0) << at;
                compared++;
            }
        }
    }
    EXPECT_EQ(compared, 40000);
}

TEST(CountTails, PointProbabilityClosedForms) {
    const split_ratio r = split(0.25);
    for (double x : {0.0, 1.0, 10.0, 500.0})
        EXPECT_LE(rel_err(negative_binomial_point(x, 0, r).value, std::pow(0.25, x + 1)), 4e-15);
    for (double y : {1.0, 10.0, 2000.0})
        EXPECT_LE(rel_err(negative_binomial_point(0, y, r).value, 0.25 * std::pow(0.75, y)), 2e-14);
    // Far below the double range, in logarithms: 1001 ln 0.25.
    EXPECT_LE(rel_err(negative_binomial_point(1000, 0, r).log, 1001 * std::log(0.25)), 1e-15);
}

}  // namespace

// An empty library: at p = 1 (library 2 empty) every y' is 0, so P(y' <= y)
// = 1 and P(y' >= y) is 1 at y = 0 and 0 above; at p = 0 every y' is above
// any y, so P(y' <= y) = 0 and P(y' >= y) = 1.
TEST(CountTails, EmptyLibraryLimits) {
    struct row {
        double x, y, p, lower, upper;
    };
    const row rows[] = {{3, 0, 1, 1, 1}, {0, 0, 1, 1, 1}, {3, 1, 1, 1, 0}, {0, 7, 1, 1, 0},
                        {3, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {3, 4, 0, 0, 1}};
    for (const row &w : rows)
        for (tail_logs logs : {tail_logs::none, tail_logs::both}) {
            SCOPED_TRACE("x=" + std::to_string(w.x) + " y=" + std::to_string(w.y) +
                         " p=" + std::to_string(w.p));
            const count_tails_result t = count_tails(w.x, w.y, split(w.p), MAXIT_EXTENDED, logs);
            EXPECT_EQ(t.lower, w.lower);
            EXPECT_EQ(t.upper, w.upper);
            EXPECT_EQ(t.log_upper, std::log(w.upper));
        }
}
