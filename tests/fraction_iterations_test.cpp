// betacf's iteration counts in lanes against betacf_eval one call at a time,
// and the interval scans whose hump those counts check.
#include "lib/special/fraction_iterations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"
#include "lib/special/incomplete_beta.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

int scalar_iterations(const fraction_args &c, int maxit) {
    double f;
    int iterations;
    return betacf_eval(c.a, c.b, c.x, &f, &iterations, maxit) == status::ok ? iterations
                                                                            : maxit + 1;
}

// Arguments of every kind betai passes: whole numbers up to 2^31, ratios
// anywhere in [0, 1] and at the branch switch (where the fraction works
// hardest, and large calls fail), the ends 0 and 1, a ratio that is not a
// number (never converges), and fractional arguments whose Lentz factors
// hit the floor.
std::vector<fraction_args> mixed_arguments(size_t n) {
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<fraction_args> v;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v.push_back({1, 1, 0.5});
    v.push_back({5, 3, nan});
    v.push_back({1, 0, 1});    // L(-1)'s second branch
    v.push_back({0.5, 0.5, 1});  // 1 - S x / A1 = 0: floored
    v.push_back({2, 1, 1.5});  // beyond [0, 1]: t's signs flip
    while (v.size() < n) {
        const double a = std::floor(std::pow(2.0, unit(rng) * 31));
        const double b = std::floor(std::pow(2.0, unit(rng) * 31));
        const double u = unit(rng);
        double x = unit(rng);
        if (u < 0.4) x = (a + 1) / ((a + b) + 2) * (1 + (unit(rng) - 0.5) * 1e-4);
        else if (u < 0.45) x = 0;
        else if (u < 0.5) x = 1;
        v.push_back({a, b, std::fmin(x, 1.0)});
    }
    return v;
}

TEST(FractionIterations, SameCountsAsBetacf) {
    const std::vector<fraction_args> v = mixed_arguments(40000);
    for (int maxit : {MAXIT, 40, 1}) {
        std::vector<int> fast(v.size()), portable(v.size());
        fraction_iterations(v.data(), v.size(), maxit, fast.data());
        fraction_iterations_portable(v.data(), v.size(), maxit, portable.data());
        // Every instruction set's lanes this processor runs, not only the
        // one fraction_iterations picks.
        std::vector<std::vector<int>> sets;
        for (const char *name : {"portable", "avx", "avx2"}) {
            std::vector<int> got(v.size());
            if (fraction_iterations_in(name, v.data(), v.size(), maxit, got.data()))
                sets.push_back(got);
        }
        size_t failures = 0, mismatches = 0;
        for (size_t i = 0; i < v.size(); i++) {
            const int want = scalar_iterations(v[i], maxit);
            failures += want > maxit;
            bool same = fast[i] == want && portable[i] == want;
            for (const std::vector<int> &got : sets) same = same && got[i] == want;
            if (!same) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "a = " << v[i].a << ", b = " << v[i].b << ", x = " << v[i].x
                                  << ", maxit " << maxit << ": " << fast[i] << " / "
                                  << portable[i] << ", betacf " << want;
            }
        }
        EXPECT_EQ(mismatches, 0u) << "maxit " << maxit;
        EXPECT_FALSE(sets.empty());
        // Both outcomes occur, so both are compared.
        EXPECT_GT(failures, 100u) << "maxit " << maxit;
        EXPECT_LT(failures, v.size() - 100) << "maxit " << maxit;
    }
}

// Fewer arguments than lanes, and none.
TEST(FractionIterations, ShortBatches) {
    const std::vector<fraction_args> v = mixed_arguments(7);
    for (size_t n = 0; n <= v.size(); n++) {
        std::vector<int> got(n + 1, -7);
        fraction_iterations(v.data(), n, MAXIT, got.data());
        for (size_t i = 0; i < n; i++) EXPECT_EQ(got[i], scalar_iterations(v[i], MAXIT)) << i;
        EXPECT_EQ(got[n], -7);
    }
}

// quorvel's tails, counted: how many tails the scan evaluates one by one.
long tail_calls = 0;
beta_result counted_lower(const void *, int32_t x, int32_t k, double p) {
    tail_calls++;
    return lower_tail(x, k, p);
}
beta_result counted_upper(const void *, int32_t x, int32_t k, double p) {
    tail_calls++;
    return upper_tail(x, k, p);
}

// Inputs whose hump spans about a million counts at counts near 2^31: the
// scan once evaluated every tail there (2.6 million betai calls, 15 s).
// The first converges everywhere; in the second some call fails, as in
// the definition. Expected results: the scan before the hump was counted
// in lanes (itself checked against the step-by-step scan).
struct wide_hump {
    int32_t x;
    int32_t n1, n2;
    scan_result want;
};
const wide_hump kWideHumps[] = {
    {153798, 211513, INT32_MAX, {1553720775, 1569329540, status::ok}},
    {160921, 172163, INT32_MAX, {-1, -1, status::no_convergence}},
};

TEST(FastScan, WideHumpsInFewTailCalls) {
    const tail_model counted{&counted_lower, &counted_upper, &betai_model::error_bound,
                             nullptr, true, nullptr, MAXIT};
    for (const wide_hump &c : kWideHumps) {
        tail_calls = 0;
        const scan_result r = interval_scan(c.x, 0.05, library_ratio(c.n1, c.n2), counted);
        EXPECT_EQ(r.lower, c.want.lower) << c.x;
        EXPECT_EQ(r.upper, c.want.upper) << c.x;
        EXPECT_EQ(r.status, c.want.status) << c.x;
        EXPECT_LT(tail_calls, 5000) << c.x;
    }
}

}  // namespace
