// The public face of tables in pieces at its edges: counts refused in
// either library, and the weighted q-values where the order is found by
// comparison (a -0 or a NaN among the p-values) against values worked out
// by hand.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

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
