// The fast interval scan against the step-by-step scan that defines the
// result, and the refusals of scans that could never end.
#include "lib/scan/interval_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/special/tail_bound.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

std::string describe(const scan_result &r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "lower %d upper %d status %d", r.lower, r.upper,
                  static_cast<int>(r.status));
    return buf;
}

std::string args(int32_t x, double significance, int32_t n1, int32_t n2) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "-xvalue %d -sig %.17g -diff %d %d", x, significance, n1, n2);
    return buf;
}

// For quorvel's tails and for the library's accurate ones.
void expect_same(int32_t x, double significance, int32_t n1, int32_t n2) {
    const double p = library_ratio(n1, n2);
    for (const tail_model *m : {&betai_tails, &accurate_scan_tails}) {
        const scan_result fast = scan_fast(x, significance, p, *m);
        const scan_result slow = scan_step_by_step(x, significance, p, *m);
        EXPECT_EQ(describe(fast), describe(slow))
            << args(x, significance, n1, n2) << (m == &betai_tails ? " (betai)" : " (accurate)");
    }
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
const scan_result kNoConvergence{-1, -1, status::no_convergence};
const hard_case kHardCases[] = {
    {10, 0.05, 1, 1000000, {5491157, 18390360, status::ok}},    // 18 million steps, 10 s
    {50000, 1e-6, 1, 1000, {48914274, 51103018, status::ok}},   // 51 million steps, 27 s
    {20000, 1e-300, 1, 3, {43411, 79796, status::ok}},          // bounds deep in the tails
    {1000, 2, 1, 10, {7491, 7491, status::ok}},                 // threshold 1: tails near 1
    {5000, 1.9999999999999998, 7, 3, {1712, 1712, status::ok}}, // just below 1
    // betacf near its limit: the hard calls are checked one by one
    {300000, 0.01, 1, 1, {298008, 301999, status::ok}},
    {500000, 0.05, 1, 1, {498041, 501962, status::ok}},
    {600000, 1e-6, 1, 1, {594653, 605371, status::ok}},
    {300000, 0.05, 1, 2, {597374, 602634, status::ok}},
    // ... and some of them fail, as in the definition
    {200000, 0.05, 1, 10, kNoConvergence},
};

TEST(FastScan, HardCases) {
    for (const hard_case &c : kHardCases) {
        const scan_result r = scan_fast(c.x, c.sig, library_ratio(c.n1, c.n2));
        EXPECT_EQ(describe(r), describe(c.want)) << args(c.x, c.sig, c.n1, c.n2);
    }
}

// The error bound the certificates rest on, against values computed
// outside the program: tests/data/fraction_reference.inc holds exact values
// of betai's fraction (binomial sums in 60-digit arithmetic, see
// tests/tools/reference_fractions.py) for whole-number a, b up to 100,000
// at library ratios from 1:1000 to 1000:1.
struct fraction_row {
    double a, b, x;
    long double exact;
};
const fraction_row kFractionReference[] = {
#include "data/fraction_reference.inc"
};
// Rows where the errors of the three ln Gamma values in betai's prefactor
// add up instead of cancelling (found by a search over a and b from 1000
// to 300,000 at the library ratios; the same 60-digit sums), and two at
// counts near 1200 where the bound is mostly its Lanczos part.
const fraction_row kLargestErrors[] = {
#include "data/fraction_reference_largest.inc"
};

// The largest share of the bound an error uses among the rows.
template <size_t N> double worst_use(const fraction_row (&rows)[N], std::string *where) {
    double worst = 0;
    for (const fraction_row &row : rows) {
        const beta_result r = betai_eval(row.a, row.b, row.x);
        EXPECT_EQ(r.status, status::ok) << row.a << " " << row.b << " " << row.x;
        const long double error = std::fabs(static_cast<long double>(r.fraction) - row.exact);
        const long double bound =
            fraction_error_bound(row.a, row.b, row.x) * row.exact + FRACTION_ABS_ERROR;
        const double used = static_cast<double>(error / bound);
        if (used > worst) {
            worst = used;
            *where = "a = " + std::to_string(row.a) + ", b = " + std::to_string(row.b) +
                     ", x = " + std::to_string(row.x);
        }
    }
    return worst;
}

TEST(TailBound, HoldsAgainstTheReferenceTable) {
    std::string where;
    EXPECT_LE(worst_use(kFractionReference, &where), 1.0) << "worst row: " << where;
}

// Where the errors are largest the bound keeps its factor of three above
// them (tail_bound.h), and is not loose by a factor of ten: there an error
// uses more than a tenth of it, so a bound ten times smaller fails. A
// Lanczos part ten times smaller fails at the rows near 1200, where an
// error of 1.8e-10 would use three quarters of the bound.
TEST(TailBound, IsTightWhereTheErrorsAddUp) {
    std::string where;
    const double worst = worst_use(kLargestErrors, &where);
    EXPECT_LE(worst, 1.0 / 3) << "worst row: " << where;
    EXPECT_GT(worst, 0.12) << "worst row: " << where;
}

// The certificates, tested on tails with a deliberate defect. The model is
// betai's tails, except that at one count the returned tail lies on the
// wrong side of the threshold (a dip in a tail that should be monotone),
// and its error bound is widened so that the defect lies within it. The
// step-by-step scan sees the dip; a plain bisection trusts monotonicity
// and misses it; the certified scan must not, since no certificate may
// cover a count whose tail could fall below the threshold.
struct defect {
    bool upper;     // the dip is in U (else in L)
    int32_t at;     // the count with the defect
    double value;   // what the tail returns there
    double widen;   // added to the relative error bound
    mutable int32_t lowest = INT32_MAX;  // the smallest count evaluated
};

beta_result with_defect(const defect &d, beta_result r) {
    r.value = d.value;
    r.fraction = r.complemented ? 1 - d.value : d.value;
    return r;
}
beta_result defect_lower(const void *c, int32_t x, int32_t k, double p) {
    const defect &d = *static_cast<const defect *>(c);
    d.lowest = std::min(d.lowest, k);
    const beta_result r = lower_tail(x, k, p);
    return !d.upper && k == d.at ? with_defect(d, r) : r;
}
beta_result defect_upper(const void *c, int32_t x, int32_t k, double p) {
    const defect &d = *static_cast<const defect *>(c);
    d.lowest = std::min(d.lowest, k);
    const beta_result r = upper_tail(x, k, p);
    return d.upper && k == d.at ? with_defect(d, r) : r;
}
double defect_bound(const void *c, double a, double b, double x) {
    return fraction_error_bound(a, b, x) + static_cast<const defect *>(c)->widen;
}

// First k with U(k) below the threshold and last k up to it with L(k)
// below, by galloping and bisection alone.
scan_result plain_bisection(const tail_model &m, int32_t x, double significance, double p) {
    const double t = significance / 2.0;
    auto below = [&](bool upper, int64_t k) {
        const int32_t k32 = static_cast<int32_t>(k);
        return t > (upper ? m.upper(m.context, x, k32, p) : m.lower(m.context, x, k32, p)).value;
    };
    int64_t lo = -1, hi = 1;
    while (!below(true, hi)) lo = hi, hi *= 2;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        (below(true, mid) ? hi : lo) = mid;
    }
    const int64_t upper = hi;
    lo = -1;
    hi = upper + 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        (below(false, mid) ? lo : hi) = mid;
    }
    return scan_result{static_cast<int32_t>(lo), static_cast<int32_t>(upper), status::ok};
}

TEST(FastScan, CertificatesCatchDefectsWithinTheBound) {
    const int32_t x = 10000;
    const double sig = 0.05, p = 0.5, t = sig / 2.0;
    const scan_result truth = scan_step_by_step(x, sig, p);
    ASSERT_EQ(describe(truth), describe(scan_result{9724, 10280, status::ok}));
    // U falls by about 1.4% a step there, L rises as fast: a dip three
    // counts before the crossing is a defect of about 5%, within 10%.
    const defect defects[] = {
        {true, truth.upper - 3, t * 0.999, 0.1},
        {true, truth.upper - 7, t * 0.999, 0.2},
        {false, truth.lower + 3, t * 0.999, 0.1},
        {false, truth.lower + 6, t * 0.999, 0.2},
    };
    // Hints, as the table tool passes a neighbour's bounds: the scan then
    // starts at the crossings they predict (tails that cannot fail only).
    // Whatever the hint, the result is the definition's: a neighbour's, and
    // this x's own bounds moved, which put the starts on either side of
    // each dip, and far enough below that a gallop up from a certified
    // start could jump over it (the prediction from the same x is the
    // hint's bound).
    std::vector<scan_hint> hints = {{x - 1, scan_step_by_step(x - 1, sig, p)}};
    for (int32_t o = -40; o <= 12; o++)
        hints.push_back({x, scan_result{truth.lower + o, truth.upper + o, status::ok}});
    for (const defect &d : defects) {
        SCOPED_TRACE(std::string(d.upper ? "U" : "L") + " dips at " + std::to_string(d.at));
        const tail_model model{&defect_lower, &defect_upper, &defect_bound, &d, true};
        const scan_result want = scan_step_by_step(x, sig, p, model);
        EXPECT_EQ(d.upper ? want.upper : want.lower, d.at);
        EXPECT_NE(describe(plain_bisection(model, x, sig, p)), describe(want))
            << "bisection finds the dip by chance: choose another count";
        EXPECT_EQ(describe(scan_fast(x, sig, p, model)), describe(want));
        const tail_model cannot_fail{&defect_lower, &defect_upper, &defect_bound, &d, false};
        for (const scan_hint &h : hints) {
            d.lowest = INT32_MAX;
            EXPECT_EQ(describe(scan_fast(x, sig, p, cannot_fail, &h)), describe(want))
                << "hint: x = " << h.x << ", " << describe(h.r);
            EXPECT_GT(d.lowest, 1000) << "the hinted search walked the first counts";
        }
    }
}

// Deep counts, with the tails the table tool scans (the library's
// accurate ones) and with betai's at the extended limit. Each result is
// checked by its definition near each bound: the tails at the bound and at
// the WINDOW counts beyond it (where the definition's walk would see them),
// evaluated directly, lie on the right sides of the threshold.
// Each x is scanned from its neighbour's bounds and from scratch, with the
// same result.
constexpr int64_t WINDOW = 24;
void expect_bounds_by_definition(const tail_model &m, int32_t x, double sig, double p,
                                 const scan_result &r) {
    const double t = sig / 2.0;
    auto L = [&](int64_t k) {
        EXPECT_TRUE(k >= 0 && k <= INT32_MAX) << k;
        return m.lower(m.context, x, static_cast<int32_t>(k), p).value;
    };
    auto U = [&](int64_t k) { return m.upper(m.context, x, static_cast<int32_t>(k), p).value; };
    if (r.status == status::ok) {
        EXPECT_LT(U(r.upper), t);
        for (int64_t k = std::max<int64_t>(0, r.upper - WINDOW); k < r.upper; k++)
            EXPECT_GE(U(k), t) << "k=" << k;
    } else {
        ASSERT_EQ(r.status, status::no_upper_bound);
        EXPECT_GE(U(INT32_MAX), t);
    }
    const int64_t upper = r.status == status::ok ? r.upper : INT32_MAX;
    if (r.lower >= 0) {
        EXPECT_LT(L(r.lower), t);
    }
    for (int64_t k = int64_t{r.lower} + 1; k <= std::min(upper, int64_t{r.lower} + WINDOW); k++)
        EXPECT_GE(L(k), t) << "k=" << k;
}

TEST(DeepScan, BoundsHoldByDefinitionFromNeighbours) {
    for (const tail_model *m : {&accurate_scan_tails, &extended_tails})
        for (auto sizes : {std::pair<int, int>{1, 1}, {3, 7}, {10, 1}, {1000000, 999983}})
            for (double sig : {0.01, 1e-8}) {
                const double p = library_ratio(sizes.first, sizes.second);
                scan_hint hint{0, {}};
                bool have_hint = false;
                for (double xd = 1e5; xd < 2.1e9; xd *= 1.9) {
                    for (int32_t x : {static_cast<int32_t>(xd), static_cast<int32_t>(xd) + 1,
                                      static_cast<int32_t>(xd) + 977}) {
                        SCOPED_TRACE(args(x, sig, sizes.first, sizes.second) +
                                     (m == &extended_tails ? " (betai)" : " (accurate)"));
                        const scan_result fresh = scan_fast(x, sig, p, *m);
                        const scan_result hinted =
                            scan_fast(x, sig, p, *m, have_hint ? &hint : nullptr);
                        EXPECT_EQ(describe(hinted), describe(fresh));
                        expect_bounds_by_definition(*m, x, sig, p, hinted);
                        hint = {x, hinted};
                        have_hint = true;
                    }
                }
            }
}

// Step-by-step results with the extended limit, computed offline by
// bench/interval_reference (extended) in the times given.
TEST(DeepScan, StepByStepReference) {
    const hard_case cases[] = {
        {1000000, 0.01, 1, 1, {996360, 1003647, status::ok}},    // 0.5 s
        {700000, 1e-6, 3, 7, {1621942, 1644771, status::ok}},    // 0.8 s
        {2000000, 0.05, 2, 1, {997600, 1002402, status::ok}},    // 0.5 s
        {10000000, 0.01, 1, 1, {9988483, 10011523, status::ok}},  // 4.7 s
        {3000000, 1e-6, 1, 10, {29911228, 30088951, status::ok}}, // 11.8 s
        {20000000, 0.05, 1, 1, {19987606, 20012398, status::ok}}, // 7.4 s
        {50000000, 0.001, 7, 3, {21410368, 21446781, status::ok}}, // 8.1 s
    };
    // The library's accurate tails give the same bounds here (bench/interval_reference
    // accurate, in 1.7, 3.7, 1.6, 22, 48, 31 and 60 s).
    for (const tail_model *m : {&extended_tails, &accurate_scan_tails})
        for (const hard_case &c : cases) {
            const double p = library_ratio(c.n1, c.n2);
            EXPECT_EQ(describe(scan_fast(c.x, c.sig, p, *m)), describe(c.want))
                << args(c.x, c.sig, c.n1, c.n2);
            // from a neighbour's bounds, too
            const scan_hint hint{c.x - 1000, scan_fast(c.x - 1000, c.sig, p, *m)};
            EXPECT_EQ(describe(scan_fast(c.x, c.sig, p, *m, &hint)), describe(c.want));
        }
}

// Scans that can never end are refused before the first step, except that
// an invalid ratio fails first.
TEST(IntervalScan, RefusesScansThatNeverEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(interval_scan(5, 0, 0.5).status, status::bad_significance);
    EXPECT_EQ(interval_scan(5, -1, 0.5).status, status::bad_significance);
    EXPECT_EQ(interval_scan(5, nan, 0.5).status, status::bad_significance);
    EXPECT_EQ(interval_scan(5, std::numeric_limits<double>::denorm_min(), 0.5).status,
              status::tiny_significance);
    EXPECT_EQ(interval_scan(5, 0.05, 0.0).status, status::empty_library_1);
    EXPECT_EQ(interval_scan(5, 2, -0.0).status, status::empty_library_1);
    EXPECT_EQ(describe(interval_scan(5, 2.5, 0.0)), describe(scan_result{0, 0, status::ok}));
    const scan_result bad = interval_scan(5, 0, -0.25);
    EXPECT_EQ(bad.status, status::bad_ratio);
    const scan_result not_a_ratio = interval_scan(5, nan, nan);
    EXPECT_EQ(not_a_ratio.status, status::no_convergence);
}

// No upper bound below 2^31: reported, not overflowed, and found without
// walking there (the test would take hours otherwise).
TEST(IntervalScan, NoUpperBoundInRange) {
    EXPECT_EQ(interval_scan(10, 0.05, library_ratio(1, 1000000000)).status, status::no_upper_bound);
    EXPECT_EQ(interval_scan(50000, 0.05, library_ratio(1, 1000000)).status, status::no_upper_bound);
    EXPECT_EQ(interval_scan(0, 1e-12, library_ratio(1, 2000000000)).status, status::no_upper_bound);
}

// A ratio so small that 1 - p rounds to 1: the upper tail's argument is
// exactly 1, where I_1(a, b) = 1 for every k, so there is no upper bound;
// the mean count x (1 - p) / p is beyond 10^16, so L(k) <= (x + 1)(k + 1) p
// stays below the threshold up to 2^31 (worked by hand). Found in
// milliseconds, not by stepping through 2^31 counts (about a minute).
TEST(IntervalScan, TinyRatioInMilliseconds) {
    for (double p : {1e-17, 0x1p-54, 5.5e-17, 1e-300})
        for (int32_t x : {0, 1, 5, 1000})
            for (const tail_model *tails : {&betai_tails, &extended_tails}) {
                ASSERT_EQ(1 - p, 1.0);
                const auto start = std::chrono::steady_clock::now();
                const scan_result r = interval_scan(x, 0.05, p, *tails);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                EXPECT_EQ(describe(r), describe(scan_result{INT32_MAX, -1, status::no_upper_bound}))
                    << "p = " << p << ", x = " << x;
                EXPECT_LT(seconds, 0.5) << "p = " << p << ", x = " << x;
            }
}

}  // namespace
