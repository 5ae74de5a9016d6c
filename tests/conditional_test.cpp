// The conditional tests (binomial, negative binomial) against R's pbinom and
// edgeR's exactTest, their symmetry, and their interval scan against the
// step-by-step walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <quorvel/quorvel.hpp>

#include "lib/scan/conditional_scan.h"
#include "lib/scan/conditional_tails.h"

using namespace quorvel;

namespace {

double rel_err(double got, double want) {
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

const test_spec kBinomial{test_kind::binomial, 0};
test_spec nb(double d) { return test_spec{test_kind::negative_binomial, d}; }

struct binomial_row {
    int64_t x, y, n1, n2;
    double lower, upper;
};
// R's pbinom (tests/tools/binomial_reference.R): counts to 2^31 - 1, four
// pairs of sizes, centre to about 1e-300.
const binomial_row binomial_reference[] = {
#include "data/binomial_reference.inc"
};
// The same rows summed exactly at 256 bits (tests/tools/binomial_exact_reference.py).
const binomial_row binomial_exact[] = {
#include "data/binomial_exact.inc"
};

test_tails_result binomial_tails(const binomial_row &r) {
    return test_tails(static_cast<int32_t>(r.x), static_cast<int32_t>(r.y),
                      static_cast<double>(r.n1), static_cast<double>(r.n2), kBinomial);
}

std::string row_name(const binomial_row &r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.n1) + ":" +
           std::to_string(r.n2);
}

// Exact at every depth: the worst measured is a few units of 1e-16.
TEST(BinomialTest, MatchesExactSums) {
    double worst = 0;
    std::string where;
    for (const binomial_row &r : binomial_exact) {
        const test_tails_result t = binomial_tails(r);
        ASSERT_EQ(t.st, status::ok);
        for (const double e : {rel_err(t.lower, r.lower), rel_err(t.upper, r.upper)})
            if (e > worst) worst = e, where = row_name(r);
    }
    std::printf("worst relative error against exact sums %.3g (%s)\n", worst, where.c_str());
    EXPECT_LT(worst, 1e-14) << where;
}

// pbinom where it is itself within 1e-14 of the exact sums (it is not at
// some of the deepest rows, by up to 6e-11; quorvel's are).
TEST(BinomialTest, MatchesPbinomWhereItIsAccurate) {
    ASSERT_EQ(sizeof binomial_exact, sizeof binomial_reference);
    double worst = 0;
    std::string where;
    size_t compared = 0;
    for (size_t i = 0; i < sizeof binomial_exact / sizeof binomial_exact[0]; i++) {
        const binomial_row &r = binomial_reference[i], &e = binomial_exact[i];
        ASSERT_EQ(r.x, e.x);
        const test_tails_result t = binomial_tails(r);
        if (rel_err(r.lower, e.lower) < 1e-14) {
            compared++;
            if (rel_err(t.lower, r.lower) > worst) worst = rel_err(t.lower, r.lower), where = row_name(r);
        }
        if (rel_err(r.upper, e.upper) < 1e-14) {
            compared++;
            if (rel_err(t.upper, r.upper) > worst) worst = rel_err(t.upper, r.upper), where = row_name(r);
        }
    }
    std::printf("%zu tails compared with pbinom: worst relative difference %.3g (%s)\n", compared,
                worst, where.c_str());
    EXPECT_GT(compared, 300u);
    EXPECT_LT(worst, 1e-13) << where;
}

struct edger_row {
    int32_t x, y;
    double dispersion, p;
};
// edgeR's exactTest, equal sizes, x + y <= 900 (tests/tools/edger_exact_test.R).
const edger_row edger_reference[] = {
#include "data/edger_exact_test.inc"
};

TEST(NegativeBinomialTest, MatchesEdgeRAtEqualSizes) {
    double worst = 0;
    std::string where;
    for (const edger_row &r : edger_reference) {
        const test_tails_result t = test_tails(r.x, r.y, 1e6, 1e6, nb(r.dispersion));
        ASSERT_EQ(t.st, status::ok);
        const double two_sided = std::fmin(1.0, 2 * std::fmin(t.lower, t.upper));
        const double e = rel_err(two_sided, r.p);
        if (e > worst) {
            worst = e;
            where = std::to_string(r.x) + " " + std::to_string(r.y) + " D=" + std::to_string(r.dispersion);
        }
    }
    std::printf("worst relative difference from edgeR %.3g (x y = %s)\n", worst, where.c_str());
    // Measured: 1.9e-13 (edgeR sums in double precision).
    EXPECT_LT(worst, 1e-12) << where;
}

struct beta_binomial_row {
    int64_t x, s;
    double a, b, lower, upper, log_lower, log_upper;
};
// Exact beta-binomial tails at 256 bits (tests/tools/beta_binomial_reference.py).
const beta_binomial_row beta_binomial_reference[] = {
#include "data/beta_binomial_reference.inc"
};

// At sizes 4:1 the model's shapes are a_1 = (4 / 2) / D and a_2 = (1 / 2) / D:
// the reference rows with shapes 2/D and 0.5/D are its tails exactly.
TEST(NegativeBinomialTest, UnequalSizesAreTheModelsBetaBinomial) {
    double worst = 0;
    size_t compared = 0;
    for (const beta_binomial_row &r : beta_binomial_reference) {
        const double d = 0.5 / r.b;
        if (std::fabs(r.a - 4 * r.b) > 1e-9 * r.a || d > 0.5) continue;
        const test_tails_result t =
            test_tails(static_cast<int32_t>(r.x), static_cast<int32_t>(r.s - r.x), 4e6, 1e6, nb(d));
        ASSERT_EQ(t.st, status::ok);
        compared++;
        // p_lower = P(x' >= x | s), p_upper = P(x' <= x | s)
        worst = std::fmax(worst, std::fmax(rel_err(t.lower, r.upper), rel_err(t.upper, r.lower)));
    }
    EXPECT_GT(compared, 50u);
    EXPECT_LT(worst, 3e-13);
}

// Swapping the libraries swaps the tails bit for bit, at sizes whose ratio
// is no short binary fraction, for both tests.
TEST(ConditionalTests, SwapIsExact) {
    std::mt19937_64 rng(26);
    for (const test_spec &test : {kBinomial, nb(0.1), nb(1e-4), nb(1.0)}) {
        for (int i = 0; i < 300; i++) {
            const int32_t x = static_cast<int32_t>(rng() % 3000), y = static_cast<int32_t>(rng() % 3000);
            const double n1 = 1 + static_cast<double>(rng() % 100000), n2 = 1 + static_cast<double>(rng() % 100000);
            const test_tails_result a = test_tails(x, y, n1, n2, test);
            const test_tails_result b = test_tails(y, x, n2, n1, test);
            ASSERT_EQ(a.lower, b.upper) << x << " " << y << " " << n1 << " " << n2;
            ASSERT_EQ(a.upper, b.lower) << x << " " << y << " " << n1 << " " << n2;
            ASSERT_EQ(a.log_lower, b.log_upper);
        }
    }
}

// Dispersion 0 is the binomial test; outside [1e-10, 1e10] it is refused.
TEST(ConditionalTests, DispersionZeroAndRefusals) {
    const test_tails_result a = test_tails(30, 12, 5, 7, kBinomial);
    const test_tails_result b = test_tails(30, 12, 5, 7, nb(0));
    EXPECT_EQ(a.lower, b.lower);
    EXPECT_EQ(a.upper, b.upper);
    for (const double d : {-1.0, 1e-11, 2e10, double{NAN}, double{INFINITY}})
        EXPECT_EQ(test_tails(3, 4, 1, 1, nb(d)).st, status::bad_dispersion) << d;
    EXPECT_EQ(test_tails(3, 4, 0, 1, kBinomial).st, status::empty_library_1);
    table_options o;
    o.test = kBinomial;
    o.rule = iterations::classic;
    table_result r;
    const int32_t x[] = {1}, y[] = {2};
    EXPECT_EQ(compute_table(x, y, 1, o, &r), status::classic_needs_predictive);
}

// The interval is what its definition says, checked with the public tails:
// p_lower(x, lower) below half the significance and p_lower(x, lower + 1)
// not; p_upper(x, upper) not below it and p_upper(x, upper + 1) below.
TEST(ConditionalTests, IntervalKeepsItsDefinition) {
    for (const test_spec &test : {kBinomial, nb(0.1), nb(1e-3)}) {
        for (const double sig : {0.05, 1e-4}) {
            for (const int32_t x : {0, 1, 7, 40, 333, 12345, 2000000}) {
                const interval_result r = test_interval(x, sig, 2.5e6, 1e6, test);
                ASSERT_EQ(r.st, status::ok) << x;
                const double half = sig / 2;
                auto low = [&](int32_t y) { return test_tails(x, y, 2.5e6, 1e6, test).lower; };
                auto high = [&](int32_t y) { return test_tails(x, y, 2.5e6, 1e6, test).upper; };
                if (r.lower >= 0) {
                    EXPECT_LT(low(r.lower), half) << x << " " << sig;
                }
                EXPECT_GE(low(r.lower + 1), half) << x << " " << sig;
                EXPECT_GE(high(r.upper), half) << x << " " << sig;
                EXPECT_LT(high(r.upper + 1), half) << x << " " << sig;
            }
        }
    }
}

// The interval by its definition, every y from 0 (max_steps of them at the
// most): lower, the last y with p_lower below significance / 2; upper, the
// y before the first whose p_upper at y + 1 is below it.
detail::scan_result conditional_walk(int32_t x, double significance, const detail::conditional_model &m,
                                     int64_t max_steps) {
    const double threshold = significance / 2.0;
    int64_t lower = -1;
    for (int64_t k = 0; k <= INT32_MAX && k < max_steps; k++) {
        if (detail::conditional_tails(x, k, m).lower < threshold) lower = k;
        if (detail::conditional_tails(x, k + 1, m).upper < threshold)
            return detail::scan_result{static_cast<int32_t>(lower), static_cast<int32_t>(k), status::ok};
    }
    return detail::scan_result{static_cast<int32_t>(lower), -1, status::no_upper_bound};
}

// The scan finds what the walk over every y finds, for x from 0 to 60 and
// a few far out, at unequal sizes.
TEST(ConditionalTests, ScanMatchesWalk) {
    for (const test_spec &test : {kBinomial, nb(0.1), nb(0.01)}) {
        test_kind kind;
        ASSERT_EQ(check_test(test, &kind), status::ok);
        const detail::conditional_model m = detail::make_conditional_model(kind, 3e6, 1.7e6, test.dispersion);
        for (const double sig : {0.05, 1e-6}) {
            for (int32_t x = 0; x <= 60; x++) {
                const detail::scan_result fast = detail::conditional_scan(x, sig, m);
                const detail::scan_result walk = conditional_walk(x, sig, m, 100000);
                ASSERT_EQ(fast.status, walk.status) << x;
                EXPECT_EQ(fast.lower, walk.lower) << x << " " << sig;
                EXPECT_EQ(fast.upper, walk.upper) << x << " " << sig;
            }
        }
    }
    const detail::conditional_model m = detail::make_conditional_model(test_kind::binomial, 1, 1, 0);
    for (const int32_t x : {5000, 123457}) {
        const detail::scan_result fast = detail::conditional_scan(x, 0.01, m);
        const detail::scan_result walk = conditional_walk(x, 0.01, m, 400000);
        EXPECT_EQ(fast.lower, walk.lower) << x;
        EXPECT_EQ(fast.upper, walk.upper) << x;
    }
}

}  // namespace
