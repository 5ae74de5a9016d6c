// The public tails at the exact library ratio against exact tails, by
// reference table and region, as a special-function suite keeps them: the
// worst relative error of each region in units of the double's epsilon,
// held at the level measured (bench/ratio_accuracy prints it), so that a
// region made a few times worse fails, whichever method or table it is.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <quorvel/quorvel.hpp>

#include "lib/special/binomial_point.h"
#include "lib/special/exact_ratio.h"

namespace {

using quorvel::status;

// Exact tails (tests/tools/ratio_reference.py: binomial sums in mpmath at
// 300 bits at the exact ratio n1 / (n1 + n2), rounded to the nearest
// double): random points by region, seed 1 (the one the switches were
// tuned on) and seed 2 (checked only), and both sides of each switch
// between methods and tables ("switches").
struct row {
    int64_t x, y, n1, n2;
    double lower, upper, log_lower, log_upper, above;
    const char *region;
};
const row kTune[] = {
#include "data/ratio_reference_tune.inc"
};
const row kCheck[] = {
#include "data/ratio_reference_check.inc"
};
const row kSwitches[] = {
#include "data/ratio_reference_switches.inc"
};
// Counts below 1000 alone, 1200 points (seed 3, `ratio_reference.py
// small`), named by the distance of y from its mean: within 1, within 3
// and beyond 3 standard deviations.
const row kSmall[] = {
#include "data/ratio_reference_small.inc"
};
// x from 1000 to 5000, y from 30 to 200 within 3 standard deviations of
// its mean, 300 points (seed 4, `ratio_reference.py one_small`): the
// negative binomial sum of terms near the centre.
const row kOneSmall[] = {
#include "data/ratio_reference_one_small.inc"
};

// With a pair of sizes an item, each item's tails are those of its own
// sizes, in runs of equal sizes or not, and the first refused item's
// status is the call's.
TEST(RatioTails, SizesPerItemAreEachItemsOwn) {
    const int32_t xs[] = {0, 3, 250, 1000, 70000, 3, 3, 5, 5, 0};
    const int32_t ys[] = {1, 0, 0, 2, 1, 0, 0, 7, 7, 1};
    const int64_t n1[] = {123456789012345, 123456789012345, 1, 1, 4, 4, 3, 3, 3, 3700000000000000};
    const int64_t n2[] = {7, 7, 1, 1, 1, 1, 7, 7, 7, 1};
    double lower[10], upper[10];
    size_t failed = 1;
    ASSERT_EQ(quorvel::tails(xs, ys, 10, n1, n2, lower, upper, &failed, 2), status::ok);
    EXPECT_EQ(failed, 0u);
    for (int i = 0; i < 10; i++) {
        const quorvel::tails_result t = quorvel::tails(xs[i], ys[i], n1[i], n2[i]);
        EXPECT_EQ(t.lower, lower[i]) << i;
        EXPECT_EQ(t.upper, upper[i]) << i;
    }
    const int64_t bad[] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(quorvel::tails(xs, ys, 10, n1, bad, lower, upper, &failed), status::empty_library_2);
    // Long runs (those go through the batch of one pair of sizes) whose
    // n1 stays while n2 changes, then short runs of alternating sizes.
    const size_t n = 20000;
    std::vector<int32_t> lx(n), ly(n);
    std::vector<int64_t> l1(n, 1000), l2(n);
    for (size_t i = 0; i < n; i++) {
        lx[i] = static_cast<int32_t>(i % 37);
        ly[i] = static_cast<int32_t>(i % 53);
        l2[i] = i < 6000 ? 999 : i < 12000 ? 7 : i % 2 ? 5 : 3;
    }
    std::vector<double> ll(n), lu(n);
    ASSERT_EQ(quorvel::tails(lx.data(), ly.data(), n, l1.data(), l2.data(), ll.data(), lu.data(),
                             &failed, 3),
              status::ok);
    for (size_t i = 0; i < n; i += 7) {
        const quorvel::tails_result t = quorvel::tails(lx[i], ly[i], l1[i], l2[i]);
        ASSERT_EQ(t.lower, ll[i]) << i;
        ASSERT_EQ(t.upper, lu[i]) << i;
    }
}

// The worst error allowed per table and region, in epsilons: the worst
// measured (in the comment) times 1.3, rounded up to a half (a region
// measured 0.0, half a unit; y = 0 has P(y' >= 0) = 1 exactly, and its
// logarithm 0).
struct expected_error {
    const char *table, *region;
    double lower, upper, log_lower, log_upper;
};
const expected_error kExpected[] = {
    {"tune", "centre", 2.0, 2.5, 3.0, 2.5},  // measured 1.2 1.9 2.1 1.8
    {"tune", "deep", 5.0, 4.5, 4.5, 3.5},  // measured 3.5 3.1 3.2 2.6
    {"tune", "edge", 2.0, 2.5, 2.5, 2.0},  // measured 1.5 1.6 1.6 1.5
    {"tune", "mid", 0.5, 3.0, 2.5, 1.5},  // measured 0.0 2.2 1.6 0.8
    {"tune", "named", 1.5, 1.0, 1.5, 1.5},  // measured 1.0 0.5 0.9 1.0
    {"tune", "ratio", 7.5, 7.5, 11.0, 9.0},  // measured 5.5 5.6 8.4 6.9
    {"tune", "shoulder", 3.0, 2.5, 2.5, 2.5},  // measured 2.0 1.6 1.8 1.8
    {"tune", "small", 1.0, 0.5, 1.5, 1.5},  // measured 0.5 0.0 1.0 0.9
    {"check", "centre", 3.0, 2.5, 2.5, 4.5},  // measured 2.2 1.6 1.8 3.1
    {"check", "deep", 4.0, 4.0, 4.5, 4.0},  // measured 3.0 2.7 3.1 3.0
    {"check", "edge", 5.0, 6.5, 7.5, 8.0},  // measured 3.7 4.9 5.7 5.8
    {"check", "mid", 0.5, 1.0, 1.5, 1.5},  // measured 0.0 0.5 1.0 0.9
    {"check", "named", 1.5, 1.0, 1.5, 1.5},  // measured 1.0 0.5 0.9 1.0
    {"check", "ratio", 2.0, 1.5, 1.5, 2.5},  // measured 1.2 0.9 0.9 1.8
    {"check", "shoulder", 2.0, 3.0, 3.0, 3.0},  // measured 1.5 2.3 2.1 2.0
    {"check", "small", 0.5, 1.0, 1.5, 1.5},  // measured 0.0 0.7 1.0 0.9
    {"switch", "factorial-510", 0.5, 0.5, 0.5, 0.5},  // measured 0.0 0.0 0.0 0.0
    {"switch", "factorial-511", 0.5, 0.5, 1.5, 0.5},  // measured 0.0 0.0 0.8 0.0
    {"switch", "factorial-512", 0.5, 0.5, 0.5, 0.5},  // measured 0.0 0.0 0.0 0.0
    {"switch", "factorial-513", 0.5, 0.5, 0.5, 0.5},  // measured 0.0 0.0 0.0 0.0
    {"switch", "half-0", 0.5, 0.5, 1.0, 1.0},  // measured 0.0 0.0 0.6 0.7
    {"switch", "half-1", 0.5, 1.0, 1.5, 1.0},  // measured 0.0 0.5 0.9 0.7
    {"switch", "quadrature-1000", 0.5, 1.0, 0.5, 1.0},  // measured 0.0 0.6 0.0 0.7
    {"switch", "quadrature-298", 5.5, 5.5, 9.0, 8.5},  // measured 3.9 4.1 6.6 6.4
    {"switch", "quadrature-299", 6.5, 5.5, 9.0, 7.5},  // measured 4.9 4.1 6.6 5.6
    {"switch", "quadrature-300", 6.5, 6.0, 9.0, 9.5},  // measured 4.9 4.6 6.6 7.1
    {"switch", "quadrature-301", 6.5, 6.0, 9.0, 8.5},  // measured 4.9 4.6 6.6 6.4
    {"switch", "quadrature-500", 1.5, 2.5, 3.0, 3.0},  // measured 1.0 1.9 2.2 2.1
    {"switch", "quadrature-999", 0.5, 0.5, 1.0, 0.5},  // measured 0.0 0.0 0.6 0.0
    {"switch", "rule-1", 2.5, 1.5, 2.0, 3.0},  // measured 1.6 0.8 1.4 2.2
    {"switch", "rule-11.5", 1.5, 1.0, 2.0, 1.5},  // measured 0.8 0.7 1.4 0.9
    {"switch", "rule-12.5", 2.0, 2.5, 1.5, 2.5},  // measured 1.2 1.6 0.8 1.9
    {"switch", "rule-2", 2.0, 1.0, 1.0, 2.0},  // measured 1.4 0.7 0.7 1.4
    {"switch", "rule-2.5", 2.0, 1.0, 1.5, 1.5},  // measured 1.3 0.6 0.8 0.8
    {"switch", "rule-3", 1.5, 2.0, 2.0, 1.5},  // measured 0.8 1.4 1.4 0.8
    {"switch", "rule-3.4", 2.0, 2.0, 2.5, 1.5},  // measured 1.5 1.3 1.9 0.8
    {"switch", "rule-3.6", 2.5, 2.0, 3.0, 1.5},  // measured 1.6 1.5 2.3 0.8
    {"switch", "rule-5", 1.5, 1.5, 1.5, 2.0},  // measured 0.9 1.1 1.1 1.3
    {"switch", "stirling-63", 0.5, 0.5, 0.5, 0.5},  // measured 0.0 0.0 0.0 0.0
    {"switch", "stirling-64", 1.0, 0.5, 0.5, 0.5},  // measured 0.6 0.0 0.0 0.0
    {"switch", "stirling-65", 1.0, 1.5, 1.0, 1.5},  // measured 0.6 0.8 0.7 0.9
    {"switch", "y0", 0.0, 0.0, 1.5, 0.0},  // measured 0.0 0.0 0.9 0.0
    // Counts below 1000: the logarithms at 2.5e-16 relative (1.13 units,
    // below 1.3 times their level).
    {"small", "small-1", 0.5, 1.0, 1.13, 1.13},  // measured 0.0 0.7 1.0 1.0
    {"small", "small-3", 0.5, 0.5, 1.13, 1.13},  // measured 0.0 0.0 1.0 1.0
    {"small", "small-6", 1.0, 0.5, 1.13, 1.13},  // measured 0.6 0.0 1.0 1.0
    {"one", "one-small", 1.5, 1.5, 2.5, 1.5},  // measured 0.9 0.9 1.6 1.0
};

double epsilons(double got, double want) {
    if (want == 0) return got == 0 ? 0 : INFINITY;
    return std::fabs(got - want) / std::fabs(want) / DBL_EPSILON;
}

struct worst {
    double e[4] = {0, 0, 0, 0};
    std::string at[4];
    int rows = 0;
};

template <size_t N> void check_table(const char *table, const row (&rows)[N]) {
    std::map<std::string, worst> seen;
    for (const row &r : rows) {
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        const quorvel::tails_result t = quorvel::tails(x, y, r.n1, r.n2);
        const quorvel::log_tails_result l = quorvel::log_tails(x, y, r.n1, r.n2);
        ASSERT_EQ(t.st, status::ok);
        ASSERT_EQ(l.st, status::ok);
        // Tails below the normal range count through their logarithms.
        const double e[4] = {r.lower >= DBL_MIN ? epsilons(t.lower, r.lower) : 0,
                             r.upper >= DBL_MIN ? epsilons(t.upper, r.upper) : 0,
                             epsilons(l.log_lower, r.log_lower), epsilons(l.log_upper, r.log_upper)};
        worst &w = seen[r.region];
        w.rows++;
        for (int k = 0; k < 4; k++)
            if (e[k] > w.e[k] || w.at[k].empty()) {
                w.e[k] = std::fmax(e[k], w.e[k]);
                w.at[k] = "x=" + std::to_string(r.x) + " y=" + std::to_string(r.y) +
                          " n1=" + std::to_string(r.n1) + " n2=" + std::to_string(r.n2);
            }
    }
    const char *names[4] = {"lower", "upper", "ln lower", "ln upper"};
    int regions = 0;
    for (const expected_error &x : kExpected) {
        if (std::strcmp(x.table, table) != 0) continue;
        regions++;
        const auto it = seen.find(x.region);
        ASSERT_NE(it, seen.end()) << x.region;
        const double limit[4] = {x.lower, x.upper, x.log_lower, x.log_upper};
        for (int k = 0; k < 4; k++)
            EXPECT_LE(it->second.e[k], limit[k])
                << table << " " << x.region << " " << names[k] << ", worst at " << it->second.at[k];
    }
    EXPECT_EQ(regions, static_cast<int>(seen.size())) << "a region of " << table << " has no expected error";
}

TEST(RatioTails, ExpectedErrorPerRegionTuned) { check_table("tune", kTune); }
TEST(RatioTails, ExpectedErrorPerRegionChecked) { check_table("check", kCheck); }
TEST(RatioTails, ExpectedErrorOnBothSidesOfEachSwitch) { check_table("switch", kSwitches); }
TEST(RatioTails, ExpectedErrorOfSmallCounts) { check_table("small", kSmall); }
TEST(RatioTails, ExpectedErrorOfOneSmallCount) { check_table("one", kOneSmall); }

// The smallest share of a size, where 1 - fl(p) would give 2.22e-16 (the
// double next to 1 is 1 - 1.1e-16): P(y' >= 1 | x = 0) = q = 1 / (3.7e15 +
// 1) = 2.7027027027027020e-16 (exact, to 17 digits), and the interval at
// half of 5e-16 then ends at 1, not 0. Both ways round.
TEST(RatioTails, SmallestShareExact) {
    const double q = 2.702702702702702e-16;
    const quorvel::tails_result t = quorvel::tails(0, 1, 3700000000000000, 1);
    EXPECT_LE(epsilons(t.upper, q), 1.0) << t.upper;
    const quorvel::log_tails_result l = quorvel::log_tails(0, 1, 3700000000000000, 1);
    EXPECT_LE(epsilons(l.log_upper, -35.84710921456087), 1.0) << l.log_upper;
    const quorvel::interval_result i = quorvel::interval(0, 5e-16, 3700000000000000, 1);
    EXPECT_EQ(i.st, status::ok);
    EXPECT_EQ(i.lower, -1);
    EXPECT_EQ(i.upper, 1);
    // The sizes as doubles (normalised sizes) take the same exact ratio.
    const quorvel::interval_result d = quorvel::interval_at_sizes(0, 5e-16, 3.7e15, 1.0);
    EXPECT_EQ(d.upper, 1);
    // Library 1 the small one: P(y' <= 0 | x = 1) = p^2 = 7.30460189919649e-32.
    const quorvel::tails_result s = quorvel::tails(1, 0, 1, 3700000000000000);
    EXPECT_LE(epsilons(s.lower, 7.30460189919649e-32), 1.0) << s.lower;
}

// Sizes that need not be whole, up to the largest double: the ratio is
// theirs (at 2^1020 : 3 2^1020 exactly 1/4 and 3/4, at equal sizes the
// interval that of equal sizes).
TEST(RatioTails, HugeSizesKeepTheirRatio) {
    for (double size : {1.0, 0x1p500, 0x1p997, 0x1p1020}) {
        const quorvel::detail::split_ratio r = quorvel::detail::library_split(size, 3 * size);
        ASSERT_EQ(r.p, 0.25) << size;
        ASSERT_EQ(r.p_lo, 0.0) << size;
        ASSERT_EQ(r.q.hi, 0.75) << size;
        ASSERT_EQ(r.q.lo, 0.0) << size;
    }
    const quorvel::interval_result equal = quorvel::interval(10, 0.05, 1, 1);
    for (double size : {1.0, 1e150, 1e300, 8e307}) {
        const quorvel::interval_result i = quorvel::interval_at_sizes(10, 0.05, size, size);
        EXPECT_EQ(i.st, status::ok) << size;
        EXPECT_EQ(i.lower, equal.lower) << size;
        EXPECT_EQ(i.upper, equal.upper) << size;
    }
}

// The tails of a whole table at sizes whose ratio no double holds are the
// single item's (both split the ratio from the sizes).
TEST(RatioTails, TableAtAFarRatioIsTheItems) {
    const int32_t xs[] = {0, 3, 250, 1000, 70000};
    const int32_t ys[] = {1, 0, 0, 2, 1};
    double lower[5], upper[5];
    size_t failed = 1;
    ASSERT_EQ(quorvel::tails(xs, ys, 5, 123456789012345, 7, lower, upper, &failed, 2), status::ok);
    for (int i = 0; i < 5; i++) {
        const quorvel::tails_result t = quorvel::tails(xs[i], ys[i], 123456789012345, 7);
        EXPECT_EQ(t.lower, lower[i]) << i;
        EXPECT_EQ(t.upper, upper[i]) << i;
    }
}

// P(y' >= 0) = 1 exactly and its logarithm 0, on either side the tails are
// computed from: formed as g (1 + factor) it comes out as 1 +- a unit or
// two (1.0000000000000004 at x = 3, sizes 4 : 1; 0.99999999999999967 at x
// = 9, sizes 10 : 1).
TEST(RatioTails, UpperTailAtZeroIsOne) {
    const int64_t sizes[][2] = {{1, 1}, {3, 7}, {4, 1}, {10, 1}, {7, 3}, {1000000000000000, 1},
                                {123457, 98}, {98, 123457}};
    int checked = 0;
    for (const auto &s : sizes)
        for (int32_t x = 0; x <= 3000; x += x < 60 ? 1 : 97) {
            const quorvel::tails_result t = quorvel::tails(x, 0, s[0], s[1]);
            ASSERT_EQ(t.upper, 1.0) << x << " " << s[0] << ":" << s[1];
            const quorvel::log_tails_result l = quorvel::log_tails(x, 0, s[0], s[1]);
            ASSERT_EQ(l.log_upper, 0.0) << x << " " << s[0] << ":" << s[1];
            checked++;
        }
    EXPECT_GT(checked, 500);
}

// The remainder of Stirling's series for ln n!, on both sides of the end of
// its table (64) and beyond, against mpmath at 300 bits: ln Gamma(n + 1) -
// ((n + 1/2) ln n - n + ln sqrt(2 pi)). The series from 65 on keeps four
// terms; with three, 65 is off by 1e-13 relative.
TEST(RatioTails, StirlingRemainderToItsLastPlace) {
    const double cases[][2] = {{1, 0.08106146679532726},     {2, 0.0413406959554093},
                               {63, 0.001322740214528256},   {64, 0.0013020727376910496},
                               {65, 0.0012820411679321567},  {66, 0.0012626166012897153},
                               {100, 0.0008333305556349147}, {511, 0.00016307890938444225},
                               {1000, 8.333333055555635e-05}, {1000000, 8.333333333333056e-08},
                               {2147483648, 3.8805107275644936e-11}};
    for (const auto &c : cases) {
        EXPECT_LE(epsilons(quorvel::detail::stirling_remainder(c[0]), c[1]), 1.0) << c[0];
        // Up to 64 the table holds each value rounded once: exact.
        if (c[0] <= 64) {
            EXPECT_EQ(quorvel::detail::stirling_remainder(c[0]), c[1]) << c[0];
        }
    }
}

}  // namespace
