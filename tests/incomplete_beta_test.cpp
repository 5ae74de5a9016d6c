// The special functions against values that do not come from them.
#include "lib/special/incomplete_beta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/special/tail_bound.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

double rel_err(double got, double want) {
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

// The Lanczos series that ln Gamma is built from is good to about 2e-10, and
// F is formed from differences of ln Gamma values, so betai agrees with exact
// values to a few parts in 1e10 for moderate arguments, not to the last digit.
constexpr double kTolerance = 5e-10;

// Closed forms: I_x(1, 1) = x, I_x(a, 1) = x^a, I_x(1, b) = 1 - (1 - x)^b.
TEST(Betai, ClosedForms) {
    for (double x : {1e-300, 1e-9, 0.001, 0.1, 0.25, 0.5, 0.7, 0.9, 0.999, 1 - 1e-12}) {
        EXPECT_LE(rel_err(betai(1, 1, x), x), 1e-13) << "x=" << x;
        for (double a : {2.0, 3.0, 7.0, 40.0}) {
            EXPECT_LE(rel_err(betai(a, 1, x), std::pow(x, a)), kTolerance)
                << "a=" << a << " x=" << x;
            EXPECT_LE(rel_err(betai(1, a, x), -std::expm1(a * std::log1p(-x))), kTolerance)
                << "b=" << a << " x=" << x;
        }
    }
}

// Whole-number arguments: I_x(a, b) = P(Bin(a + b - 1, x) >= a), summed
// exactly in rational arithmetic at the double x (tests/tools/expected_tails.py
// does the same sum) and rounded to 17 digits.
struct ibeta_row {
    double a, b, x, want;
};
const ibeta_row kBinomialRows[] = {
    {2, 3, 0.25, 0.26171875},
    {5, 12, 0.5, 0.9615936279296875},
    {11, 23, 0.5, 0.98245898331515491},
    {30, 18, 0.3, 0.0000017032023216487538},
    {101, 141, 0.5, 0.99508422941069564},
    {7, 3, 0.9, 0.94702786200000003},
    {50, 50, 0.5, 0.5},
    {500, 500, 0.5, 0.5},
    {3, 400, 0.01, 0.76628379635891148},
    {400, 3, 0.99, 0.23371620364108801},
    {20, 80, 0.1, 0.0017443634674902393},
};

TEST(Betai, BinomialSums) {
    for (const ibeta_row &r : kBinomialRows) {
        EXPECT_LE(rel_err(betai(r.a, r.b, r.x), r.want), kTolerance)
            << "I_" << r.x << "(" << r.a << ", " << r.b << ")";
        // and the reflection I_x(a, b) = 1 - I_{1-x}(b, a)
        EXPECT_NEAR(betai(r.b, r.a, 1 - r.x), 1 - r.want, kTolerance);
    }
}

// Endpoints are exact: betacf sees x = 0 and stops at once.
TEST(Betai, Endpoints) {
    for (double a : {0.5, 1.0, 3.0, 1e6})
        for (double b : {0.5, 1.0, 3.0, 1e6}) {
            EXPECT_EQ(betai(a, b, 0), 0.0);
            EXPECT_EQ(betai(a, b, 1), 1.0);
        }
    EXPECT_EQ(betai(4, 0, 0), 0.0);
    // b = 0 at x = 1: 0 / 0 in the second branch, the processor's default
    // not-a-number, which has its sign bit set on x86-64
    const double v = betai(4, 0, 1);
    EXPECT_TRUE(std::isnan(v));
#if defined(__x86_64__)
    EXPECT_TRUE(std::signbit(v));
#endif
}

// ln Gamma against ln((n - 1)!) and ln sqrt(pi), worked out to 20 digits
// from the exact factorials.
TEST(Gammln, LogFactorials) {
    EXPECT_NEAR(gammln(1), 0.0, 1e-10);
    EXPECT_NEAR(gammln(0.5), 0.5723649429247001, 1e-10);
    const struct {
        double n, ln_fact;
    } rows[] = {{2, 0.0},
                {3, 0.69314718055994530942},
                {4, 1.7917594692280550008},
                {10, 12.801827480081469611},
                {20, 39.339884187199494036},
                {100, 359.13420536957539878},
                {1000, 5905.2204232091812118},
                {100000, 1051287.7089736568949}};
    for (const auto &r : rows) EXPECT_NEAR(gammln(r.n), r.ln_fact, 1e-9) << "n=" << r.n;
    EXPECT_EQ(gammln(0), std::numeric_limits<double>::infinity());
}

// Iteration counts of the continued fraction at the tails' own arguments
// (x = y, equal sizes, and two interval bounds). They depend on every
// rounding in the Lentz loop, so they pin its exact order of operations.
TEST(Betacf, IterationCounts) {
    const struct {
        int x, y, iterations;
    } rows[] = {{10, 22, 10},        {100, 140, 20},      {100, 100, 26},
                {1000, 1000, 55},    {10000, 10000, 118}, {100000, 100000, 258},
                {500000, 500000, 428}};
    for (const auto &r : rows) {
        const beta_result L = lower_tail(r.x, r.y, 0.5);
        const beta_result U = upper_tail(r.x, r.y, 0.5);
        EXPECT_EQ(L.status, status::ok);
        EXPECT_EQ(L.iterations, r.iterations) << "x=" << r.x << " y=" << r.y;
        EXPECT_EQ(U.iterations, r.iterations) << "x=" << r.x << " y=" << r.y;
    }
}

TEST(BetaiEval, ReportsFailuresInsteadOfExiting) {
    EXPECT_EQ(betai_eval(1, 1, -0.5).status, status::bad_ratio);
    EXPECT_EQ(betai_eval(1, 1, 1.5).status, status::bad_ratio);
    EXPECT_EQ(betai_eval(1, 1, std::nan("")).status, status::no_convergence);
    EXPECT_EQ(betai_eval(2e6, 2e6, 0.5).status, status::no_convergence);
    const beta_result ok = betai_eval(5, 12, 0.5);
    EXPECT_EQ(ok.status, status::ok);
    EXPECT_TRUE(ok.complemented);
    EXPECT_EQ(ok.value, 1 - ok.fraction);
}

using BetaiDeathTest = ::testing::Test;

TEST(BetaiDeathTest, BadXEndsTheProcess) {
    EXPECT_EXIT(betai(1, 1, -0.1), ::testing::ExitedWithCode(1), "^Bad x in routine betai$");
    EXPECT_EXIT(betai(1, 1, 1.0000001), ::testing::ExitedWithCode(1),
                "^Bad x in routine betai$");
}

TEST(BetaiDeathTest, NoConvergenceEndsTheProcess) {
    const char *msg = "^a or b too big, or MAXIT too small in betacf$";
    EXPECT_EXIT(betai(1, 1, std::nan("")), ::testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(betai(2e6, 2e6, 0.5), ::testing::ExitedWithCode(1), msg);
    EXPECT_EXIT(betacf(2e6, 2e6, 0.5), ::testing::ExitedWithCode(1), msg);
}

// The extended continued fraction on counts from 10^5 to 2^31 - 1, where
// quorvel's limit of 500 iterations does not suffice, against exact tails
// from tests/data/deep_reference.inc (binomial sums in 40-digit arithmetic,
// see tests/tools/deep_reference.py), at the centre of the distribution and
// up to 6 standard deviations out. Each computed tail lies within the error
// bound of tail_bound.h of the exact one; where more than 500 iterations
// are needed, within 1e-10.
struct deep_row {
    int32_t x, k, n1, n2;
    double lower, upper;  // L(k) and P(y' >= k) = U(k - 1)
};
const deep_row kDeepReference[] = {
#include "data/deep_reference.inc"
};

TEST(ExtendedFraction, DeepCountsAgainstTheReferenceTable) {
    const double eps = 0x1p-53;
    for (const deep_row &row : kDeepReference) {
        const double p = library_ratio(row.n1, row.n2);
        const beta_result tails[2] = {lower_tail(row.x, row.k, p, MAXIT_EXTENDED),
                                      upper_tail(row.x, row.k - 1, p, MAXIT_EXTENDED)};
        const double exact[2] = {row.lower, row.upper};
        const double args[2][3] = {{count_plus_one(row.x), count_plus_one(row.k), p},
                                   {static_cast<double>(row.k), count_plus_one(row.x), 1 - p}};
        for (int t = 0; t < 2; t++) {
            SCOPED_TRACE("x=" + std::to_string(row.x) + " k=" + std::to_string(row.k) + " " +
                         std::to_string(row.n1) + ":" + std::to_string(row.n2) +
                         (t ? " upper" : " lower"));
            ASSERT_EQ(tails[t].status, status::ok);
            const double eta = fraction_error_bound(args[t][0], args[t][1], args[t][2], MAXIT_EXTENDED);
            const double fraction = tails[t].complemented ? 1 - exact[t] : exact[t];
            EXPECT_LE(std::fabs(tails[t].value - exact[t]),
                      eta * fraction + FRACTION_ABS_ERROR + 2 * eps * exact[t]);
            // Beyond quorvel's limit the prefactor is formed without the
            // cancellation of large ln Gamma values.
            if (tails[t].iterations > MAXIT) {
                EXPECT_LE(rel_err(tails[t].value, exact[t]), 1e-10);
            }
        }
    }
}

}  // namespace
