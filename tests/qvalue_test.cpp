// Benjamini-Hochberg q-values against examples worked by hand.
#include "lib/stats/qvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace quorvel;
using namespace quorvel::detail;

namespace {

// p sorted: 0.005 0.01 0.03 0.04 0.5 (m = 5); m p / rank: 0.025 0.025 0.05
// 0.05 0.5; the running minimum from the largest rank down leaves them.
TEST(BhQvalues, WorkedExample) {
    const double p[] = {0.01, 0.04, 0.03, 0.005, 0.5};
    const bool has[] = {true, true, true, true, true};
    double q[5];
    bh_qvalues(p, has, 5, q);
    const double want[] = {0.025, 0.05, 0.05, 0.025, 0.5};
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(q[i], want[i]) << i;
}

// m p / rank is 0.04 for rank 1 but 0.021 for rank 2: the smaller wins.
TEST(BhQvalues, RunningMinimumFromAbove) {
    const double p[] = {0.02, 0.021};
    const bool has[] = {true, true};
    double q[2];
    bh_qvalues(p, has, 2, q);
    EXPECT_DOUBLE_EQ(q[0], 0.021);
    EXPECT_DOUBLE_EQ(q[1], 0.021);
}

// Items without a p-value neither get a q-value nor count in m.
TEST(BhQvalues, ItemsWithoutPValues) {
    const double p[] = {0.01, 123.0, 0.02, 0.04};
    const bool has[] = {true, false, true, true};
    double q[] = {-1, -1, -1, -1};
    bh_qvalues(p, has, 4, q);
    EXPECT_DOUBLE_EQ(q[0], 0.03);  // 3 * 0.01 / 1
    EXPECT_EQ(q[1], -1);
    EXPECT_DOUBLE_EQ(q[2], 0.03);  // min(3 * 0.02 / 2, 0.04)
    EXPECT_DOUBLE_EQ(q[3], 0.04);  // 3 * 0.04 / 3
}

TEST(BhQvalues, TiesShareTheirQValue) {
    const double p[] = {0.2, 0.1, 0.2, 0.2};
    const bool has[] = {true, true, true, true};
    double q[4];
    bh_qvalues(p, has, 4, q);
    EXPECT_DOUBLE_EQ(q[1], 0.2);  // min(4 * 0.1 / 1, 4 * 0.2 / 4)
    for (int i : {0, 2, 3}) EXPECT_DOUBLE_EQ(q[i], 0.2);
}

// Thousands of p-values, counted rather than sorted: with R(k) the number of
// p-values at most p_k (the last rank of its ties), q_i is the least of 1 and
// m p_k / R(k) over all p_k >= p_i. The p-values mix ties (0, the smallest
// subnormal, 1, a few repeated values), a narrow range in which they share
// their leading bits, and a spread over the whole exponent range, with items
// left out among them.
TEST(BhQvalues, ThousandsAgainstTheirCountedDefinition) {
    std::mt19937_64 rng(5);
    const double pool[] = {0, 4.9e-324, 1e-300, 0.01, 0.25, 1};
    const size_t n = 6000;
    std::vector<double> p(n);
    std::unique_ptr<bool[]> has(new bool[n]);
    for (size_t i = 0; i < n; i++) {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        switch (i % 3) {
        case 0: p[i] = pool[rng() % 6]; break;
        case 1: p[i] = 0.5 + u * 1e-9; break;
        default: p[i] = std::pow(10.0, -300 * u); break;
        }
        has[i] = rng() % 10 != 0;
    }
    for (int threads : {1, 4}) {
        std::vector<double> q(n, -1);
        bh_qvalues(p.data(), has.get(), n, q.data(), threads);
        const double m = static_cast<double>(std::count(has.get(), has.get() + n, true));
        std::vector<double> at_most(n, 0);  // R(k)
        for (size_t k = 0; k < n; k++)
            for (size_t j = 0; j < n; j++) at_most[k] += has[k] && has[j] && p[j] <= p[k];
        for (size_t i = 0; i < n; i++) {
            if (!has[i]) {
                EXPECT_EQ(q[i], -1) << i;
                continue;
            }
            double want = 1;
            for (size_t k = 0; k < n; k++)
                if (has[k] && p[k] >= p[i]) want = std::min(want, (m * p[k]) / at_most[k]);
            ASSERT_EQ(q[i], want) << "p = " << p[i] << ", item " << i << ", " << threads;
        }
    }
}

}  // namespace

namespace {

// The q-values of a plain sort: the items with a p-value put in order by
// std::stable_sort (ties, -0 and 0 among them, in index order), then the
// running minimum of m p / rank from the largest rank down.
std::vector<double> stable_sort_qvalues(const std::vector<double> &p, const std::vector<char> &has) {
    std::vector<size_t> order;
    for (size_t i = 0; i < p.size(); i++)
        if (has[i]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
    std::vector<double> q(p.size(), -1);
    const double m = static_cast<double>(order.size());
    double running = 1;
    for (size_t r = order.size(); r-- > 0;) {
        running = std::min(running, (m * p[order[r]]) / static_cast<double>(r + 1));
        q[order[r]] = running;
    }
    return q;
}

struct pvalue_case {
    const char *name;
    size_t n;
    double (*draw)(uint64_t r, size_t i);  // r: 64 random bits
};

double uniform(uint64_t r) { return static_cast<double>(r >> 11) * 0x1p-53; }

// Tables large enough to be sorted in pieces on several threads, with
// many ties, zeros and ones, subnormals, values at every exponent, a run
// of distinct values that agree in their first 40 bits, and signed zeros.
std::vector<pvalue_case> pvalue_cases() {
    return {
        {"FewValuesManyTies", 300000,
         [](uint64_t r, size_t) {
             const double v[] = {0, 1, 5e-324, 1e-300, 0.25, 0.5, 0.7, 0.05, 1e-10, 0.999};
             return v[r % 10];
         }},
        {"EveryExponent", 300000,
         [](uint64_t r, size_t) { return std::ldexp(uniform(r), -static_cast<int>(r % 1075)); }},
        {"CloseTogether", 200000, [](uint64_t r, size_t) { return 0.5 + uniform(r) * 1e-9; }},
        {"MostlyZeroThenTiny", 300000,
         [](uint64_t r, size_t) { return r % 4 ? 0.0 : std::ldexp(uniform(r), -1030); }},
        {"AllEqual", 150000, [](uint64_t, size_t) { return 0.3; }},
        {"Small", 1000, [](uint64_t r, size_t) { return uniform(r); }},
        // All zeros take the sign of the zero of the highest rank: the
        // last one, here -0.
        {"SignedZeros", 200000,
         [](uint64_t r, size_t i) {
             return i >= 199900 || r % 3 == 0 ? -0.0 : r % 3 == 1 ? 0.0 : uniform(r);
         }},
        {"Empty", 0, [](uint64_t r, size_t) { return uniform(r); }},
    };
}

// The case's p-values, and for each a number from 0 to 3 (0 one time in 7).
void draw(const pvalue_case &c, std::vector<double> *p, std::vector<char> *times) {
    uint64_t r = 88172645463325252ull;
    p->resize(c.n);
    times->resize(c.n);
    for (size_t i = 0; i < c.n; i++) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        (*p)[i] = c.draw(r, i);
        (*times)[i] = static_cast<char>((r >> 7) % 7 == 0 ? 0 : 1 + (r >> 20) % 3);
    }
}

// The bits of every q-value (the sign of a zero too) must be those of the
// plain sort's.
TEST(BhQvalues, SameBitsAsAStableSort) {
    for (const pvalue_case &c : pvalue_cases()) {
        std::vector<double> p;
        std::vector<char> has;
        draw(c, &p, &has);
        const std::vector<double> want = stable_sort_qvalues(p, has);
        std::unique_ptr<bool[]> flags(new bool[c.n + 1]);
        for (size_t i = 0; i < c.n; i++) flags[i] = has[i];
        for (int threads : {1, 3, 8}) {
            std::vector<double> q(c.n, -1);
            bh_qvalues(p.data(), flags.get(), c.n, q.data(), threads);
            ASSERT_TRUE(c.n == 0 || std::memcmp(q.data(), want.data(), c.n * sizeof(double)) == 0)
                << c.name << ", " << threads << " threads";
        }
    }
}

// Records of weight w: the q-value of each of their w items, as the plain
// sort gives it for the w items written out one after another (a record
// of weight 0 gets none).
TEST(BhQvalues, WeightedRecordsAsTheirItems) {
    for (const pvalue_case &c : pvalue_cases()) {
        std::vector<double> p, items;
        std::vector<char> times;
        draw(c, &p, &times);
        std::vector<uint32_t> weight(c.n);
        std::vector<size_t> first(c.n);  // the record's first item
        for (size_t i = 0; i < c.n; i++) {
            weight[i] = static_cast<uint32_t>(times[i]);
            first[i] = items.size();
            items.insert(items.end(), weight[i], p[i]);
        }
        const std::vector<double> all = stable_sort_qvalues(items, std::vector<char>(items.size(), 1));
        for (int threads : {1, 3, 8}) {
            std::vector<double> q(c.n, -1);
            bh_qvalues(p.data(), weight.data(), c.n, q.data(), threads);
            size_t wrong = 0;
            for (size_t i = 0; i < c.n; i++) {
                const double want = weight[i] ? all[first[i]] : -1;
                wrong += std::memcmp(&q[i], &want, sizeof want) != 0;
            }
            EXPECT_EQ(wrong, 0u) << c.name << ", " << threads << " threads";
        }
    }
}

}  // namespace
