// Tables in pieces through the public header: the pair tables, the
// weighted q-values against Benjamini-Hochberg's definition, and the whole
// table's statistics from its pieces' pairs against compute_table on the
// items joined, to the bit.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace quorvel;

namespace {

// q of an item of p-value p among items p[0..) (weights w): by the
// definition, the least over the items at ranks R >= its own of m p_R / R
// (and 1), the ranks those of the items listed one by one in ascending
// order; ties have the rank of their last item.
double definition_q(double p, const std::vector<double> &ps, const std::vector<uint64_t> &w) {
    uint64_t m = 0;
    for (uint64_t c : w) m += c;
    double best = 1;
    for (size_t j = 0; j < ps.size(); j++) {
        if (w[j] == 0 || ps[j] < p) continue;
        uint64_t rank = 0;  // items with p-values up to ps[j]
        for (size_t k = 0; k < ps.size(); k++)
            if (ps[k] <= ps[j]) rank += w[k];
        best = std::min(best, (static_cast<double>(m) * ps[j]) / static_cast<double>(rank));
    }
    return best;
}

// Weighted records against the definition, the ties across records too
// (0.02 twice), a weight of 0 left alone and out of m, and weights past
// 2^32 (the records of 24 bytes).
TEST(PairTable, WeightedQValuesFollowTheDefinition) {
    const std::vector<double> p = {0.02, 0.001, 0.3, 0.02, 0.5, 0.04, 0.9};
    for (const std::vector<uint64_t> &w :
         {std::vector<uint64_t>{3, 1, 2, 5, 0, 1, 7}, {1, 1, 1, 1, 1, 1, 1},
          {uint64_t{1} << 33, 2, 7, 1, 0, uint64_t{5} << 32, 1}}) {
        std::vector<double> q(p.size(), -1);
        ASSERT_EQ(bh_qvalues(p.data(), w.data(), p.size(), q.data()), status::ok);
        for (size_t i = 0; i < p.size(); i++) {
            if (w[i] == 0)
                EXPECT_EQ(q[i], -1) << i;
            else
                EXPECT_EQ(q[i], definition_q(p[i], p, w)) << i << " weights " << w[0];
        }
    }
    const uint64_t huge[] = {UINT64_MAX, 1};
    double q[2];
    EXPECT_EQ(bh_qvalues(p.data(), huge, 2, q), status::size_overflow);
}

// The pair table of a table and the sum of its pieces' tables are one.
TEST(PairTable, PiecesAddUp) {
    const std::vector<int32_t> x = {3, 0, 3, 1, 0, 3, 1}, y = {1, 0, 1, 9, 0, 2, 9};
    pair_table whole, a, b;
    ASSERT_EQ(count_pairs(x.data(), y.data(), x.size(), &whole), status::ok);
    EXPECT_EQ(whole.x, (std::vector<int32_t>{0, 1, 3, 3}));
    EXPECT_EQ(whole.y, (std::vector<int32_t>{0, 9, 1, 2}));
    EXPECT_EQ(whole.count, (std::vector<uint64_t>{2, 2, 2, 1}));
    ASSERT_EQ(count_pairs(x.data(), y.data(), 3, &a), status::ok);
    ASSERT_EQ(count_pairs(x.data() + 3, y.data() + 3, 4, &b), status::ok);
    ASSERT_EQ(add_pairs(&a, b), status::ok);
    EXPECT_EQ(a.x, whole.x);
    EXPECT_EQ(a.y, whole.y);
    EXPECT_EQ(a.count, whole.count);

    const int32_t bad[] = {1, -2};
    EXPECT_EQ(count_pairs(bad, bad, 2, &a), status::bad_count);
    pair_table unsorted{{3, 1}, {0, 0}, {1, 1}}, zero{{1}, {1}, {0}}, over{{1}, {1}, {UINT64_MAX}};
    EXPECT_EQ(add_pairs(&whole, unsorted), status::unsorted_pairs);
    EXPECT_EQ(add_pairs(&whole, zero), status::unsorted_pairs);
    pair_table one{{1}, {1}, {1}};
    EXPECT_EQ(add_pairs(&one, over), status::size_overflow);
}

// A k-mer-like table: most counts small, a tail of large ones, some
// zeros in either column; `wide` makes nearly every pair distinct.
void table_of(size_t n, bool wide, unsigned seed, std::vector<int32_t> *x, std::vector<int32_t> *y) {
    std::mt19937_64 rng(seed);
    std::geometric_distribution<int32_t> small(0.3), large(0.0005);
    x->resize(n);
    y->resize(n);
    for (size_t i = 0; i < n; i++) {
        const bool big = wide || rng() % 50 == 0;
        (*x)[i] = big ? large(rng) : small(rng);
        (*y)[i] = big ? large(rng) : small(rng);
        if (rng() % 7 == 0) (*y)[i] = 3 * (*x)[i] + static_cast<int32_t>(rng() % 3);
    }
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// compute_table on the items against the pieces' way: their pairs added
// up, the sizes (TMM's sums over the pieces in order), the pairs'
// statistics given to each item; every column to the bit.
TEST(PairTable, PiecesGiveTheWholeTable) {
    struct options_case {
        normalisation norm;
        bool interval;
        double fdr;
        int64_t min_count;
    };
    const options_case cases[] = {
        {normalisation::total, false, 0, 0},
        {normalisation::total, true, 0, 3},
        {normalisation::upper_quartile, false, 0.05, 0},
        {normalisation::tmm, true, 0.1, 2},
    };
    for (bool wide : {false, true}) {
        std::vector<int32_t> x, y;
        table_of(wide ? 20000 : 300000, wide, wide ? 7 : 11, &x, &y);
        const size_t n = x.size();
        const size_t cuts[] = {0, n / 5, n / 5 + 1, n / 2, n};  // a piece of one item
        for (const options_case &c : cases) {
            SCOPED_TRACE(testing::Message() << "wide " << wide << " norm " << int(c.norm));
            table_options o;
            o.norm = c.norm;
            o.interval = c.interval;
            o.significance = 0.01;
            o.fdr = c.fdr;
            o.min_count = c.min_count;
            o.threads = 3;
            table_result whole;
            ASSERT_EQ(compute_table(x.data(), y.data(), n, o, &whole), status::ok);

            pair_table pairs;
            for (size_t k = 0; k + 1 < std::size(cuts); k++) {
                pair_table piece;
                ASSERT_EQ(count_pairs(x.data() + cuts[k], y.data() + cuts[k], cuts[k + 1] - cuts[k], &piece),
                          status::ok);
                ASSERT_EQ(add_pairs(&pairs, piece), status::ok);
            }
            table_sizes sizes;
            if (c.norm == normalisation::tmm) {
                EXPECT_EQ(pair_sizes(pairs, o, &sizes), status::order_needed);
                tmm_plan plan;
                ASSERT_EQ(tmm_plan_of(pairs, o, &plan), status::ok);
                ASSERT_TRUE(plan.scaled);
                tmm_sums sums;
                for (size_t k = 0; k + 1 < std::size(cuts); k++)
                    tmm_add(plan, x.data() + cuts[k], y.data() + cuts[k], cuts[k + 1] - cuts[k], &sums);
                sizes = tmm_sizes(plan, sums);
            } else {
                ASSERT_EQ(pair_sizes(pairs, o, &sizes), status::ok);
            }
            EXPECT_EQ(sizes.n1, whole.n1);
            EXPECT_EQ(sizes.n2, whole.n2);
            EXPECT_EQ(sizes.size1, whole.size1);
            EXPECT_EQ(sizes.size2, whole.size2);
            table_result rows;
            ASSERT_EQ(compute_pair_table(pairs, o, sizes, &rows), status::ok);
            EXPECT_EQ(rows.left_out, whole.left_out);

            table_result items;
            auto gather = [&](const auto &from, auto *to) {
                to->resize(n);
                for (size_t i = 0; i < n; i++) {
                    const size_t at = static_cast<size_t>(
                        std::lower_bound(pairs.x.begin(), pairs.x.end(), x[i]) - pairs.x.begin());
                    const size_t end = static_cast<size_t>(
                        std::upper_bound(pairs.x.begin(), pairs.x.end(), x[i]) - pairs.x.begin());
                    const size_t j = static_cast<size_t>(
                        std::lower_bound(pairs.y.begin() + at, pairs.y.begin() + end, y[i]) - pairs.y.begin());
                    (*to)[i] = from[j];
                }
            };
            gather(rows.p_lower, &items.p_lower);
            gather(rows.p_upper, &items.p_upper);
            gather(rows.p_two_sided, &items.p_two_sided);
            gather(rows.q_value, &items.q_value);
            gather(rows.log10_p, &items.log10_p);
            gather(rows.log2_fold_change, &items.log2_fold_change);
            gather(rows.log2_mean_cpm, &items.log2_mean_cpm);
            gather(rows.flags, &items.flags);
            EXPECT_TRUE(same_bits(items.p_lower, whole.p_lower));
            EXPECT_TRUE(same_bits(items.p_upper, whole.p_upper));
            EXPECT_TRUE(same_bits(items.p_two_sided, whole.p_two_sided));
            EXPECT_TRUE(same_bits(items.q_value, whole.q_value));
            EXPECT_TRUE(same_bits(items.log10_p, whole.log10_p));
            EXPECT_TRUE(same_bits(items.log2_fold_change, whole.log2_fold_change));
            EXPECT_TRUE(same_bits(items.log2_mean_cpm, whole.log2_mean_cpm));
            EXPECT_EQ(items.flags, whole.flags);
            if (c.interval || c.fdr > 0) {
                gather(rows.calls, &items.calls);
                EXPECT_EQ(items.calls, whole.calls);
            }
            if (c.interval) {
                gather(rows.lower, &items.lower);
                gather(rows.upper, &items.upper);
                EXPECT_EQ(items.lower, whole.lower);
                EXPECT_EQ(items.upper, whole.upper);
            }
        }
    }
}

// Refusals as compute_table gives them, in its order, and the pairs checked.
TEST(PairTable, Refusals) {
    const pair_table zeros{{0}, {0}, {4}}, one_sided{{0, 0}, {0, 5}, {1, 1}};
    table_options o;
    table_sizes s;
    EXPECT_EQ(pair_sizes(zeros, o, &s), status::empty_library_1);
    EXPECT_EQ(pair_sizes(one_sided, o, &s), status::empty_library_1);
    o.n1 = 10;
    o.n2 = 10;
    o.fdr = 2;
    EXPECT_EQ(pair_sizes(one_sided, o, &s), status::bad_fdr);
    o.fdr = 0;
    o.norm = normalisation::upper_quartile;
    EXPECT_EQ(pair_sizes(one_sided, o, &s), status::zero_upper_quartile);
    const pair_table wide{{1, 1}, {0, 0}, {1, 1}};
    EXPECT_EQ(pair_sizes(wide, o, &s), status::unsorted_pairs);
    const pair_table big{{INT32_MAX, INT32_MAX}, {0, 1}, {UINT64_MAX / 4, 5}};
    o.n1 = o.n2 = -1;
    EXPECT_EQ(pair_sizes(big, o, &s), status::size_overflow);
    table_result r;
    s = table_sizes{10, 10, 10, 10};
    EXPECT_EQ(compute_pair_table(wide, o, s, &r), status::unsorted_pairs);
    s.size2 = 0;
    EXPECT_EQ(compute_pair_table(one_sided, o, s, &r), status::negative_size);
}

}  // namespace
