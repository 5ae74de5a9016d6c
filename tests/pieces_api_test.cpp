// The public face of tables in pieces at its edges: counts refused in
// either library, and the weighted q-values where the order is found by
// comparison (a -0 or a NaN among the p-values) against values worked out
// by hand.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quorvel;

namespace {

// A negative count in either library is refused, as compute_table refuses
// it, and leaves the pair table as it was.
TEST(PiecesApi, CountPairsRefusesANegativeCountInEitherLibrary) {
    const std::vector<int32_t> good = {1, 2, 3}, bad = {4, -1, 5};
    for (int library = 0; library < 2; library++) {
        pair_table p;
        const int32_t *x = library == 0 ? bad.data() : good.data();
        const int32_t *y = library == 0 ? good.data() : bad.data();
        EXPECT_EQ(count_pairs(x, y, 3, &p), status::bad_count) << "library " << library + 1;
        EXPECT_TRUE(p.x.empty() && p.y.empty() && p.count.empty()) << "library " << library + 1;
    }
}

// Benjamini-Hochberg by hand, R's p.adjust(p, "BH") = pmin(1, cummin(m / i
// * p[o])) over the ranks from the largest down: the running minimum
// starts at 1, so no q-value passes 1 whatever p-values it is given. -0
// sends the order to the sort by comparison; 0 keeps it on the radix
// sort: both give the same q-values.
TEST(PiecesApi, WeightedQValuesNeverPassOne) {
    const struct {
        const char *name;
        std::vector<double> p;
        std::vector<uint64_t> weight;
        std::vector<double> q;
    } cases[] = {
        // m = 2: ranks 1 (p = 0) and 2 (p = 1.5): min(1, 2 * 1.5 / 2) = 1.
        {"above one, with -0", {1.5, -0.0}, {1, 1}, {1, 0}},
        {"above one, with 0", {1.5, 0.0}, {1, 1}, {1, 0}},
        // m = 4 (weights 1 and 3): rank 4 holds p = 1.25 -> 1; p = 0.5 at
        // rank 3 (its record's last item): min(1, 4 * 0.5 / 3) = 2/3.
        {"weighted, with -0", {1.25, 0.5, -0.0}, {1, 2, 1}, {1, 2.0 / 3, 0}},
        {"weighted, with 0", {1.25, 0.5, 0.0}, {1, 2, 1}, {1, 2.0 / 3, 0}},
    };
    for (const auto &c : cases) {
        std::vector<double> q(c.p.size(), -1);
        ASSERT_EQ(bh_qvalues(c.p.data(), c.weight.data(), c.p.size(), q.data(), 1), status::ok) << c.name;
        for (size_t i = 0; i < q.size(); i++) EXPECT_EQ(q[i], c.q[i]) << c.name << ", record " << i;
    }
}

// An upper quartile of 0 in either library is refused by the sizes of the
// pairs as by compute_table on the items themselves.
TEST(PiecesApi, PairSizesRefuseAZeroUpperQuartileInEitherLibrary) {
    const std::vector<int32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8}, mostly_zero = {0, 0, 0, 0, 0, 0, 0, 10};
    for (int library = 0; library < 2; library++) {
        const std::vector<int32_t> &x = library == 0 ? mostly_zero : counts;
        const std::vector<int32_t> &y = library == 0 ? counts : mostly_zero;
        table_options o;
        o.norm = normalisation::upper_quartile;
        table_result whole;
        EXPECT_EQ(compute_table(x.data(), y.data(), x.size(), o, &whole), status::zero_upper_quartile)
            << "library " << library + 1;
        pair_table p;
        ASSERT_EQ(count_pairs(x.data(), y.data(), x.size(), &p), status::ok);
        table_sizes s;
        EXPECT_EQ(pair_sizes(p, o, &s), status::zero_upper_quartile) << "library " << library + 1;
    }
}

}  // namespace

namespace {

// The walk from the largest p-value down gives bh_qvalues' q-values to the
// bit, on records with ties and weights (repeated p-values of many sizes,
// 1s, tiny values); a record of weight 0 is not walked.
TEST(PiecesApi, DescentGivesTheWeightedQValuesToTheBit) {
    uint64_t s = 88172645463325252ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    const size_t n = 200000;  // enough for bh_qvalues' pieces on 4 threads
    std::vector<double> p(n), q(n, -1);
    std::vector<uint64_t> weight(n);
    for (size_t i = 0; i < n; i++) {
        const uint64_t k = next() % 10;
        p[i] = k == 0 ? 1 : k == 1 ? std::ldexp(1.0, -static_cast<int>(next() % 1000))
                          : k < 5  ? static_cast<double>(next() % 50) / 64  // ties
                                   : static_cast<double>(next() >> 11) / 9007199254740992.0;
        weight[i] = next() % 7 == 0 ? 0 : 1 + next() % 1000;
    }
    ASSERT_EQ(bh_qvalues(p.data(), weight.data(), n, q.data(), 4), status::ok);
    std::vector<size_t> order;
    uint64_t total = 0;
    for (size_t i = 0; i < n; i++)
        if (weight[i]) {
            order.push_back(i);
            total += weight[i];
        }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] > p[b] || (p[a] == p[b] && a > b); });
    bh_descent walk(total);
    size_t differ = 0;
    for (size_t i : order) differ += walk.next(p[i], weight[i]) != q[i];
    EXPECT_EQ(differ, 0u);
}

// The sizes from the totals as pair_sizes finds them from the pair table,
// refusals included: given sizes, the totals, a total past int64_t, past
// 2^64 - 1, an empty library; other normalisations need the pair table.
TEST(PiecesApi, TotalSizesAreThePairTablesSizes) {
    pair_table p;
    p.x = {0, 3, 7};
    p.y = {5, 0, 2};
    p.count = {2, 4, 1};  // totals 19 and 12
    table_options o;
    table_sizes from_pairs, from_totals;
    ASSERT_EQ(pair_sizes(p, o, &from_pairs), status::ok);
    ASSERT_EQ(total_sizes(19, 12, false, o, &from_totals), status::ok);
    EXPECT_EQ(from_totals.n1, from_pairs.n1);
    EXPECT_EQ(from_totals.n2, from_pairs.n2);
    EXPECT_EQ(from_totals.size1, 19.0);
    EXPECT_EQ(from_totals.size2, 12.0);
    o.n1 = 1000;
    o.n2 = 2000;
    ASSERT_EQ(total_sizes(19, 12, true, o, &from_totals), status::ok);  // (the totals unused)
    EXPECT_EQ(from_totals.n1, 1000);
    EXPECT_EQ(from_totals.size2, 2000.0);
    o.n1 = o.n2 = -1;
    EXPECT_EQ(total_sizes(uint64_t{1} << 63, 12, false, o, &from_totals), status::size_overflow);
    EXPECT_EQ(from_totals.n1, -1);
    EXPECT_EQ(total_sizes(19, 12, true, o, &from_totals), status::size_overflow);
    pair_table empty_2 = p;
    empty_2.y = {0, 0, 0};
    ASSERT_NE(pair_sizes(empty_2, o, &from_pairs), status::ok);
    EXPECT_EQ(total_sizes(19, 0, false, o, &from_totals), pair_sizes(empty_2, o, &from_pairs));
    o.norm = normalisation::upper_quartile;
    EXPECT_EQ(total_sizes(19, 12, false, o, &from_totals), status::order_needed);
}

// compute_pair_rows over pieces of a pair table gives compute_pair_table's
// rows on the whole, but for the q-values; with correction_weight, the
// walk and fdr_call, its q-values and calls too.
TEST(PiecesApi, RowsInPiecesAreTheWholePairTables) {
    pair_table p;
    for (int32_t x = 0; x < 60; x += 3)
        for (int32_t y = 0; y < 90; y += 7) {
            p.x.push_back(x);
            p.y.push_back(y);
            p.count.push_back(static_cast<uint64_t>(1 + (x + y) % 4));
        }
    table_options o;
    o.fdr = 0.1;
    o.min_count = 5;
    o.interval = true;
    o.significance = 0.05;
    table_sizes sizes;
    ASSERT_EQ(pair_sizes(p, o, &sizes), status::ok);
    table_result whole;
    ASSERT_EQ(compute_pair_table(p, o, sizes, &whole), status::ok);
    const size_t n = p.x.size(), half = n / 2;
    std::vector<double> p_two, p_lower, p_upper;
    std::vector<uint8_t> flags;
    std::vector<int32_t> lower;
    size_t left = 0;
    for (size_t from : {size_t{0}, half}) {
        pair_table piece;
        const size_t to = from == 0 ? half : n;
        piece.x.assign(p.x.begin() + from, p.x.begin() + to);
        piece.y.assign(p.y.begin() + from, p.y.begin() + to);
        piece.count.assign(p.count.begin() + from, p.count.begin() + to);
        table_result r;
        ASSERT_EQ(compute_pair_rows(piece, o, sizes, &r), status::ok);
        EXPECT_TRUE(r.q_value.empty());
        p_two.insert(p_two.end(), r.p_two_sided.begin(), r.p_two_sided.end());
        p_lower.insert(p_lower.end(), r.p_lower.begin(), r.p_lower.end());
        p_upper.insert(p_upper.end(), r.p_upper.begin(), r.p_upper.end());
        flags.insert(flags.end(), r.flags.begin(), r.flags.end());
        lower.insert(lower.end(), r.lower.begin(), r.lower.end());
        left += r.left_out;
    }
    EXPECT_EQ(p_two, whole.p_two_sided);
    EXPECT_EQ(flags, whole.flags);
    EXPECT_EQ(lower, whole.lower);
    EXPECT_EQ(left, whole.left_out);
    ASSERT_GT(left, 0u);
    std::vector<size_t> order;
    uint64_t total = 0;
    for (size_t i = 0; i < n; i++)
        if (correction_weight(flags[i], p.count[i])) {
            order.push_back(i);
            total += p.count[i];
        } else {
            EXPECT_TRUE(std::isnan(whole.q_value[i])) << i;
        }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return p_two[a] > p_two[b] || (p_two[a] == p_two[b] && a > b); });
    bh_descent walk(total);
    size_t calls = 0;
    for (size_t i : order) {
        const double q = walk.next(p_two[i], p.count[i]);
        EXPECT_EQ(q, whole.q_value[i]) << i;
        EXPECT_EQ(fdr_call(flags[i], q, p_lower[i], p_upper[i], o.fdr), whole.calls[i]) << i;
        calls += whole.calls[i] == change::up || whole.calls[i] == change::down;
    }
    EXPECT_GT(calls, 0u);
}

}  // namespace
