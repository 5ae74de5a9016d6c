// betacf's iteration counts along rows of calls (a or b stepping by one),
// from shared reciprocals, against betacf_eval one call at a time; and the
// quotients those reciprocals give against the processor's division.
#include "lib/special/fraction_row_iterations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lib/special/incomplete_beta.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

// Every quotient the lanes form is N / G with G = RN(j (j - 1)) for a whole
// j from 3 to past 2^32, and N a product of whole numbers up to 2^33 and a
// ratio x in [2^-900, 1]: drawn across those ranges, with the products near
// 2^53 (where G is rounded) and numerators next to multiples of G (where
// the quotient lies next to a midpoint or is exact).
TEST(RowQuotients, AreTheDivisionsOwn) {
    std::mt19937_64 rng(20270103);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> num, den;
    for (int i = 0; i < 400000; i++) {
        const double j = std::floor(3 + std::pow(2.0, unit(rng) * 32.1));
        const double g = j * (j - 1);
        double n;
        switch (i % 4) {
        case 0:  // a product of counts and a ratio anywhere in the range
            n = std::floor(std::pow(2.0, unit(rng) * 33)) * std::floor(1 + unit(rng) * 500) *
                std::pow(2.0, -unit(rng) * 900) * (unit(rng) < 0.5 ? -1 : 1);
            break;
        case 1:  // next to an exact multiple of g
            n = std::nextafter(g * std::floor(1 + unit(rng) * 1e6), unit(rng) < 0.5 ? 0 : 1e300);
            break;
        case 2:  // an exact multiple, and half-way values
            n = g * (std::floor(unit(rng) * 1e6) + (unit(rng) < 0.5 ? 0.5 : 0));
            break;
        default:  // a count times a ratio near 1 or a half
            n = std::floor(std::pow(2.0, unit(rng) * 43)) * (unit(rng) < 0.5 ? 1 - unit(rng) * 1e-9
                                                                              : 0.5);
        }
        num.push_back(n);
        den.push_back(g);
    }
    std::vector<double> q(num.size());
    if (!quotients_by_reciprocal(num.data(), den.data(), num.size(), q.data()))
        GTEST_SKIP() << "no fused multiply-adds on this processor";
    size_t wrong = 0;
    for (size_t i = 0; i < num.size(); i++) {
        if (q[i] == num[i] / den[i]) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << num[i] << " / " << den[i] << ": " << q[i]
                          << ", divided " << num[i] / den[i];
    }
    EXPECT_EQ(wrong, 0u);
}

int scalar_iterations(double a, double b, double x, int maxit) {
    double f;
    int iterations;
    return betacf_eval(a, b, x, &f, &iterations, maxit) == status::ok ? iterations : maxit + 1;
}

struct row {
    double a, b, x;
    row_step step;
    size_t n;
    int maxit;
};

// Rows as the interval scan's hump check runs them (x + 1 with the counts
// k + 1, at p and 1 - p, across the switch near 2^31, where calls need 300
// to 500 iterations and some fail; the worst known interval's own), rows of
// small arguments, rows shorter than a vector and a few vectors long, tiny
// and whole ratios, small limits; and rows whose calls meet a Lentz factor
// of exactly 0 in betacf_eval (found by search: a = 1, b = 2, x = 3/4 at
// m = 1 in the first factor d; a = 1, b = 7, x = 1/2 at m = 2 and a = 2,
// b = 2, x = 1 at m = 1 in the second d; a = 2, b = 22, x = 1/2 and a = 2,
// b = 8, x = 15/16 at m = 1 in the second C), which the lanes must count as
// the floor does (at x = 1, counting on through the 0 never converges).
std::vector<row> rows() {
    const double p1 = 211513.0 / (211513.0 + 2147483647.0);  // the worst known interval
    const double p2 = 170640.0 / (170640.0 + 2147483447.0);
    const double p3 = 172163.0 / (172163.0 + 2147483647.0);  // one that fails
    std::vector<row> v = {
        {153799, 1553720000, p1, row_step::b, 203, MAXIT},
        {1553720000, 153799, 1 - p1, row_step::a, 203, MAXIT},
        {166826, 2099400000, p2, row_step::b, 517, MAXIT},
        {2099400000, 166826, 1 - p2, row_step::a, 517, MAXIT},
        {160922, 1980000000, p3, row_step::b, 301, MAXIT},
        {1980000000, 160922, 1 - p3, row_step::a, 301, MAXIT},
        {166826, 2099400000, p2, row_step::b, 37, 40},
        {2099400000, 166826, 1 - p2, row_step::a, 37, 1},
        {1, 1, 0.5, row_step::a, 100, MAXIT},
        {1, 1, 0.5, row_step::b, 100, MAXIT},
        {5, 1000, 0x1p-899, row_step::b, 9, MAXIT},
        {5, 1000, 1, row_step::a, 9, MAXIT},
        {1, 2, 0.75, row_step::a, 9, MAXIT},
        {1, 2, 0.75, row_step::b, 9, MAXIT},
        {1, 7, 0.5, row_step::a, 6, MAXIT},
        {2, 22, 0.5, row_step::b, 5, MAXIT},
        {2, 8, 0.9375, row_step::a, 13, MAXIT},
        {2, 2, 1, row_step::b, 9, MAXIT},
        {2, 2, 1, row_step::a, 13, MAXIT},
        {1e6, 3e6, 0.25, row_step::a, 1, MAXIT},
    };
    for (size_t n = 2; n <= 9; n++) v.push_back({3e4 + n, 7e4, 0.3, row_step::b, n, MAXIT});
    return v;
}

TEST(RowIterations, SameCountsAsBetacf) {
    size_t failures = 0;
    for (const row &r : rows()) {
        std::vector<int> got(r.n + 1, -7), divided(r.n);
        fraction_row_iterations(r.a, r.b, r.x, r.step, r.n, r.maxit, got.data());
        fraction_row_iterations_divided(r.a, r.b, r.x, r.step, r.n, r.maxit, divided.data());
        EXPECT_EQ(got[r.n], -7) << "written past the row";
        size_t mismatches = 0;
        for (size_t i = 0; i < r.n; i++) {
            const double s = static_cast<double>(i);
            const double a = r.step == row_step::a ? r.a + s : r.a;
            const double b = r.step == row_step::b ? r.b + s : r.b;
            const int want = scalar_iterations(a, b, r.x, r.maxit);
            failures += want > r.maxit;
            if ((got[i] != want || divided[i] != want) && ++mismatches <= 3)
                ADD_FAILURE() << "a = " << a << ", b = " << b << ", x = " << r.x << ", maxit "
                              << r.maxit << ": " << got[i] << " (divided " << divided[i]
                              << "), betacf " << want;
        }
        EXPECT_EQ(mismatches, 0u) << "row from a = " << r.a << ", b = " << r.b;
    }
    // Both outcomes occur, so both are compared.
    EXPECT_GT(failures, 20u);
}

// The rows above run on the reciprocals wherever the processor has them,
// so that the comparison is of the reciprocal lanes.
TEST(RowIterations, ReciprocalsWhereTheProofHolds) {
    bool lanes = false;
    for (const row &r : rows()) lanes = lanes || fraction_row_uses_reciprocals(r.a, r.b, r.x, r.step, r.n, r.maxit);
    double q;
    const double one = 1, three = 3;
    if (!quotients_by_reciprocal(&one, &three, 1, &q)) GTEST_SKIP() << "no fused multiply-adds";
    EXPECT_TRUE(lanes);
    // Outside the proof's conditions the row is divided.
    EXPECT_FALSE(fraction_row_uses_reciprocals(1.5, 3, 0.5, row_step::a, 4, MAXIT));
    EXPECT_FALSE(fraction_row_uses_reciprocals(1, 3, 0x1p-901, row_step::a, 4, MAXIT));
    EXPECT_FALSE(fraction_row_uses_reciprocals(1, 3, 0.5, row_step::a, 4, MAXIT_EXTENDED));
    EXPECT_FALSE(fraction_row_uses_reciprocals(4294967290.0, 3, 0.5, row_step::a, 10, MAXIT));
}

}  // namespace
