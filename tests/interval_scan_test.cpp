// The fast interval scan against the step-by-step scan that defines the
// result, and the refusals of scans that could never end.
#include "interval_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "tails.h"

namespace {

std::string describe(const scan_result &r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "lower %d upper %d status %d beta %d", r.lower, r.upper,
                  r.status, r.beta);
    return buf;
}

std::string args(int32_t x, double significance, int32_t n1, int32_t n2) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "-xvalue %d -sig %.17g -diff %d %d", x, significance, n1, n2);
    return buf;
}

void expect_same(int32_t x, double significance, int32_t n1, int32_t n2) {
    const double p = library_ratio(n1, n2);
    const scan_result fast = scan_fast(x, significance, p);
    const scan_result slow = scan_step_by_step(x, significance, p);
    EXPECT_EQ(describe(fast), describe(slow)) << args(x, significance, n1, n2);
}

// Random inputs from the regions where rounding decides the crossings:
// significance near 0 (deep tails, down to subnormal thresholds), near 2
// (tails close to 1, where U is one minus a tiny fraction), above 1, exact
// powers of ten; unequal library sizes; counts up to a few thousand with the
// expected upper bound kept small enough for the step-by-step scan to finish
// quickly.
TEST(FastScan, AgreesWithStepByStepOnRandomInputs) {
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    while (compared < 1500) {
        const int32_t x = static_cast<int32_t>(std::pow(10, unit(rng) * 3.7)) - 1;
        int32_t n1 = 1, n2 = 1;
        if (unit(rng) < 0.7) {
            n1 = 1 + static_cast<int32_t>(std::pow(10, unit(rng) * 3));
            n2 = 1 + static_cast<int32_t>(std::pow(10, unit(rng) * 3));
        }
        const double p = library_ratio(n1, n2);
        if ((x + 1) / p > 30000) continue;  // keep the step-by-step scan short
        double sig;
        const double c = unit(rng);
        if (c < 0.25)
            sig = std::pow(10, -unit(rng) * 15);
        else if (c < 0.45)
            sig = 2 - std::pow(10, -unit(rng) * 17);  // includes 2 itself
        else if (c < 0.55)
            sig = std::pow(10, -unit(rng) * 322);
        else if (c < 0.65)
            sig = 1 + unit(rng);
        else if (c < 0.7)
            sig = std::pow(10, -static_cast<int>(unit(rng) * 10));
        else
            sig = unit(rng) * 0.2;
        expect_same(x, sig, n1, n2);
        compared++;
        if (::testing::Test::HasFailure()) break;
    }
}

// Boundary values of the threshold and the ratio, on a grid.
TEST(FastScan, AgreesWithStepByStepOnEdges) {
    const double sigs[] = {2, std::nextafter(2.0, 0.0), 2 - 1e-15, 1, 0.05, 1e-300,
                           std::numeric_limits<double>::denorm_min() * 2, 1.5, 3,
                           std::numeric_limits<double>::infinity()};
    const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {4, 0}, {0, 4}, {1, 300}, {300, 1}};
    for (int32_t x : {0, 1, 2, 7, 60, 500})
        for (const auto &s : sizes)
            for (double sig : sigs) {
                if (s[0] == 0 && sig <= 2) continue;  // refused, never ends
                expect_same(x, sig, s[0], s[1]);
            }
}

// Ratios outside [0, 1] fail on the first call, as in the definition.
TEST(FastScan, FailsLikeTheDefinitionOnBadRatios) {
    for (auto s : {std::pair<int32_t, int32_t>{0, 0}, {-1, 4}, {1, -1}, {5, -4}}) {
        expect_same(3, 0.05, s.first, s.second);
        expect_same(3, 0, s.first, s.second);
    }
}

// Results of the step-by-step scan for inputs where it takes seconds to
// hours (regenerate with bench/interval_reference); the fast scan must
// print the same and stay fast.
struct hard_case {
    int32_t x;
    double sig;
    int32_t n1, n2;
    scan_result want;
};
const scan_result kNoConvergence{-1, -1, SCAN_BETA_FAILED, BETA_NO_CONVERGENCE};
const hard_case kHardCases[] = {
    {10, 0.05, 1, 1000000, {5491157, 18390360, SCAN_OK, BETA_OK}},    // 18 million steps, 10 s
    {50000, 1e-6, 1, 1000, {48914274, 51103018, SCAN_OK, BETA_OK}},   // 51 million steps, 27 s
    {20000, 1e-300, 1, 3, {43411, 79796, SCAN_OK, BETA_OK}},          // bounds deep in the tails
    {1000, 2, 1, 10, {7491, 7491, SCAN_OK, BETA_OK}},                 // threshold 1: tails near 1
    {5000, 1.9999999999999998, 7, 3, {1712, 1712, SCAN_OK, BETA_OK}}, // just below 1
    // betacf near its limit: the hard calls are checked one by one
    {300000, 0.01, 1, 1, {298008, 301999, SCAN_OK, BETA_OK}},
    {500000, 0.05, 1, 1, {498041, 501962, SCAN_OK, BETA_OK}},
    {600000, 1e-6, 1, 1, {594653, 605371, SCAN_OK, BETA_OK}},
    {300000, 0.05, 1, 2, {597374, 602634, SCAN_OK, BETA_OK}},
    // ... and some of them fail, as in the definition
    {200000, 0.05, 1, 10, kNoConvergence},
};

TEST(FastScan, HardCases) {
    for (const hard_case &c : kHardCases) {
        const scan_result r = scan_fast(c.x, c.sig, library_ratio(c.n1, c.n2));
        EXPECT_EQ(describe(r), describe(c.want)) << args(c.x, c.sig, c.n1, c.n2);
    }
}

// Scans that can never end are refused before the first step, except that
// an invalid ratio fails first.
TEST(IntervalScan, RefusesScansThatNeverEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(interval_scan(5, 0, 0.5).status, SCAN_BAD_SIGNIFICANCE);
    EXPECT_EQ(interval_scan(5, -1, 0.5).status, SCAN_BAD_SIGNIFICANCE);
    EXPECT_EQ(interval_scan(5, nan, 0.5).status, SCAN_BAD_SIGNIFICANCE);
    EXPECT_EQ(interval_scan(5, std::numeric_limits<double>::denorm_min(), 0.5).status,
              SCAN_TINY_SIGNIFICANCE);
    EXPECT_EQ(interval_scan(5, 0.05, 0.0).status, SCAN_EMPTY_LIBRARY);
    EXPECT_EQ(interval_scan(5, 2, -0.0).status, SCAN_EMPTY_LIBRARY);
    EXPECT_EQ(describe(interval_scan(5, 2.5, 0.0)), describe(scan_result{0, 0, SCAN_OK, BETA_OK}));
    const scan_result bad = interval_scan(5, 0, -0.25);
    EXPECT_EQ(bad.status, SCAN_BETA_FAILED);
    EXPECT_EQ(bad.beta, BETA_BAD_X);
    const scan_result not_a_ratio = interval_scan(5, nan, nan);
    EXPECT_EQ(not_a_ratio.status, SCAN_BETA_FAILED);
    EXPECT_EQ(not_a_ratio.beta, BETA_NO_CONVERGENCE);
}

// No upper bound below 2^31: reported, not overflowed, and found without
// walking there (the test would take hours otherwise).
TEST(IntervalScan, NoUpperBoundInRange) {
    EXPECT_EQ(interval_scan(10, 0.05, library_ratio(1, 1000000000)).status, SCAN_NO_UPPER_BOUND);
    EXPECT_EQ(interval_scan(50000, 0.05, library_ratio(1, 1000000)).status, SCAN_NO_UPPER_BOUND);
    EXPECT_EQ(interval_scan(0, 1e-12, library_ratio(1, 2000000000)).status, SCAN_NO_UPPER_BOUND);
}

}  // namespace
