// The table statistics in process: the same results on any number of
// threads (the parallel sorts behind the q-values and the distinct x must
// merge their pieces), and the refusals.
#include "lib/stats/table_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "lib/stats/qvalue.h"
#include "util/parallel.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

template <class T> bool same_bytes(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// More than 65,536 items, so that the sorts split into pieces.
TEST(TableStats, ThreadsGiveTheSameResults) {
    std::mt19937 rng(7);
    std::vector<int32_t> x(300000), y(300000);
    for (size_t i = 0; i < x.size(); i++) {
        x[i] = static_cast<int32_t>(rng() % 2000);
        y[i] = static_cast<int32_t>(rng() % 2000);
    }
    table_options params;
    params.n1 = 3;
    params.n2 = 5;
    params.interval = true;
    params.significance = 0.01;
    table_result one, many;
    params.threads = 1;
    ASSERT_EQ(compute_table(x.data(), y.data(), x.size(), params, &one), status::ok);
    params.threads = 8;
    ASSERT_EQ(compute_table(x.data(), y.data(), x.size(), params, &many), status::ok);
    EXPECT_TRUE(same_bytes(one.p_lower, many.p_lower));
    EXPECT_TRUE(same_bytes(one.p_upper, many.p_upper));
    EXPECT_TRUE(same_bytes(one.q_value, many.q_value));
    EXPECT_TRUE(same_bytes(one.lower, many.lower));
    EXPECT_TRUE(same_bytes(one.upper, many.upper));
    EXPECT_TRUE(same_bytes(one.calls, many.calls));
    EXPECT_TRUE(same_bytes(one.flags, many.flags));
    EXPECT_EQ(std::count(one.flags.begin(), one.flags.end(), 0), 300000);
}

// A large table (enough items that the shares of small counts are worked
// out once) gives each of its items what the single-item functions give it,
// and the effect columns of the item in a table of its own, with its counts
// found among the table's distinct x by a bitmap (small counts) or a sort
// (a count near 2^31 among them).
TEST(TableStats, ItemsOfALargeTableAsAlone) {
    for (const int32_t largest : {1 << 20, 2000000000}) {
        std::mt19937 rng(3);
        const size_t n = 70000;
        std::vector<int32_t> x(n), y(n);
        for (size_t i = 0; i < n; i++) {
            x[i] = static_cast<int32_t>(rng() % (i % 7 == 0 ? 40000 : 300));
            y[i] = static_cast<int32_t>(rng() % (i % 5 == 0 ? 40000 : 300));
        }
        x[1] = 16383;
        y[1] = 16384;
        x[2] = largest;
        table_options o;
        o.n1 = 1000000;
        o.n2 = 3000000;
        o.interval = true;
        o.significance = 0.01;
        table_result r;
        ASSERT_EQ(compute_table(x.data(), y.data(), n, o, &r), status::ok);
        for (size_t i = 0; i < n; i += i < 16 ? 1 : 997) {
            const tails_result t = tails(x[i], y[i], o.n1, o.n2);
            const interval_result b = interval(x[i], o.significance, o.n1, o.n2);
            EXPECT_EQ(r.p_lower[i], t.lower) << i;
            EXPECT_EQ(r.p_upper[i], t.upper) << i;
            EXPECT_EQ(r.lower[i], b.lower) << i;
            EXPECT_EQ(r.upper[i], b.upper) << i;
            table_result alone;
            ASSERT_EQ(compute_table(&x[i], &y[i], 1, o, &alone), status::ok);
            EXPECT_EQ(r.log2_fold_change[i], alone.log2_fold_change[0]) << i;
            EXPECT_EQ(r.log2_mean_cpm[i], alone.log2_mean_cpm[0]) << i;
            EXPECT_EQ(r.log10_p[i], alone.log10_p[0]) << i;
        }
    }
}

// The q-values of a large table, where each pair of small counts goes to
// the sort once for all its items, are those of the items sorted one by
// one: some of the pairs left out by min_count, some items with counts of
// thousands, on one thread and on eight.
TEST(TableStats, QValuesOfALargeTableAsItemByItem) {
    std::mt19937 rng(9);
    const size_t n = 200000;
    std::vector<int32_t> x(n), y(n);
    for (size_t i = 0; i < n; i++) {
        x[i] = static_cast<int32_t>(rng() % (i % 3 == 0 ? 5000 : 40));
        y[i] = static_cast<int32_t>(rng() % (i % 4 == 0 ? 5000 : 60));
    }
    for (const int threads : {1, 8}) {
        table_options o;
        o.min_count = 7;
        o.threads = threads;
        table_result r;
        ASSERT_EQ(compute_table(x.data(), y.data(), n, o, &r), status::ok);
        std::unique_ptr<bool[]> has(new bool[n]);
        size_t kept = 0;
        for (size_t i = 0; i < n; i++) kept += has[i] = !(r.flags[i] & (tails_failed | left_out));
        ASSERT_GT(kept, n / 2);
        ASSERT_LT(kept, n - 1000);
        std::vector<double> q(n, std::numeric_limits<double>::quiet_NaN());
        bh_qvalues(r.p_two_sided.data(), has.get(), n, q.data());
        EXPECT_TRUE(same_bytes(q, r.q_value)) << threads << " threads";
    }
}

// Pairs a narrower cache key would mix up, (1, 0) and (0, 65536) with
// 16 bits for y, keep their own tails in both caches (the array tails'
// and the table's).
TEST(TableStats, CachesKeepEveryPairApart) {
    const int32_t x[] = {1, 0, 1, 0, 65536, 1};
    const int32_t y[] = {0, 65536, 0, 65536, 1, 65536};
    const size_t n = sizeof x / sizeof x[0];
    const int64_t n1 = 1000000, n2 = 3000000;
    double lower[n], upper[n];
    size_t failed = 0;
    ASSERT_EQ(tails(x, y, n, n1, n2, lower, upper, &failed), status::ok);
    table_options o;
    o.n1 = n1;
    o.n2 = n2;
    table_result r;
    ASSERT_EQ(compute_table(x, y, n, o, &r), status::ok);
    for (size_t i = 0; i < n; i++) {
        const tails_result t = tails(x[i], y[i], n1, n2);
        EXPECT_EQ(lower[i], t.lower) << i;
        EXPECT_EQ(upper[i], t.upper) << i;
        EXPECT_EQ(r.p_lower[i], t.lower) << i;
        EXPECT_EQ(r.p_upper[i], t.upper) << i;
    }
}

TEST(ParallelSort, SameAsStdSort) {
    std::mt19937_64 rng(11);
    std::vector<double> v(400000);
    for (double &d : v) d = static_cast<double>(rng() >> 11);
    std::vector<double> want = v;
    std::sort(want.begin(), want.end());
    for (int threads : {1, 2, 3, 7, 8}) {
        std::vector<double> got = v;
        parallel_sort(got, threads);
        EXPECT_TRUE(got == want) << threads << " threads";
    }
}

// What can be refused, in the order it is checked.
TEST(TableStats, Refusals) {
    struct row {
        int64_t n1, n2;
        bool interval;
        double sig;
        status want;
    } rows[] = {
        {1, 1, false, 0, status::ok},
        {1, 1, true, 0.05, status::ok},
        {-1, 1, true, 0.05, status::negative_size},
        {INT64_MAX, 1, true, 0.05, status::size_overflow},
        {0, 0, true, 0.05, status::empty_library_1},
        {0, 5, false, 0, status::empty_library_1},
        {5, 0, false, 0, status::empty_library_2},
        {1, 1, true, 0, status::bad_significance},
        {1, 1, true, 1, status::bad_significance},
        {1, 1, true, -0.5, status::bad_significance},
        {1, 1, true, 4.9e-324, status::tiny_significance},
        {1, 1, false, 7, status::ok},  // no interval: the significance plays no part
    };
    const int32_t x[] = {3}, y[] = {4};
    for (const row &r : rows) {
        table_options params;
        params.n1 = r.n1;
        params.n2 = r.n2;
        params.interval = r.interval;
        params.significance = r.sig;
        table_result result;
        EXPECT_EQ(compute_table(x, y, 1, params, &result), r.want)
            << r.n1 << " " << r.n2 << " " << r.sig;
    }
}

// The upper tail of y = 0 is exactly 1; the call of y = upper is none.
TEST(TableStats, EdgesOfTheTails) {
    const int32_t x[] = {10, 10, 10, 0};
    const int32_t y[] = {0, 22, 23, 0};
    table_options params;
    params.n1 = params.n2 = 1;
    params.interval = true;
    params.significance = 0.05;
    table_result r;
    ASSERT_EQ(compute_table(x, y, 4, params, &r), status::ok);
    EXPECT_EQ(r.p_upper[0], 1.0);
    EXPECT_EQ(r.p_upper[3], 1.0);
    EXPECT_EQ(r.upper[1], 22);
    EXPECT_EQ(r.calls[0], change::down);
    EXPECT_EQ(r.calls[1], change::none);
    EXPECT_EQ(r.calls[2], change::up);
    EXPECT_EQ(r.calls[3], change::none);
}

// x = y at equal sizes: P(y <= x) = I_1/2(x + 1, x + 1) = 1/2 exactly by
// symmetry and P(y >= x) above it, so p_two_sided is exactly 1 and log10_p
// exactly 0 (the tails round to a unit or two below 1/2).
TEST(TableStats, TwoSidedOneHasLogZero) {
    const int32_t x[] = {200, 10, 5000, 123457};
    for (iterations rule : {iterations::classic, iterations::extended}) {
        table_options o;
        o.n1 = o.n2 = 1000;
        o.rule = rule;
        table_result r;
        ASSERT_EQ(compute_table(x, x, 4, o, &r), status::ok);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(r.p_two_sided[i], 1.0) << x[i];
            EXPECT_EQ(r.log10_p[i], 0.0) << x[i];
        }
    }
}

// x = y = 0 says nothing about either library: no call by the interval,
// as -fdr makes none (it leaves the item out). At sizes 1:100 the interval
// of x = 0 has the lower bound 1 (L(k) = 1 - (100/101)^(k+1): L(1) = 0.0197,
// L(2) = 0.0294, by hand), so y = 0 lies below it; (1, 0) keeps its call.
TEST(TableStats, IntervalCallsNothingForZeroAndZero) {
    const int32_t x[] = {0, 1, 0};
    const int32_t y[] = {0, 0, 500};
    table_options params;
    params.n1 = 1;
    params.n2 = 100;
    params.interval = true;
    params.significance = 0.05;
    for (iterations rule : {iterations::classic, iterations::extended}) {
        params.rule = rule;
        table_result r;
        ASSERT_EQ(compute_table(x, y, 3, params, &r), status::ok);
        EXPECT_EQ(r.lower[0], 1);
        EXPECT_EQ(r.calls[0], change::none);
        EXPECT_EQ(r.calls[1], change::down);
        EXPECT_EQ(r.calls[2], change::up);
    }
}

}  // namespace

namespace {

// The rules of the correction and of -fdr's calls in the library: x = y = 0
// and x + y below min_count are left out (NaN, flagged, counted, not in m),
// an item whose tails fail has no call, and the calls follow q <= fdr. At
// sizes 1:1, x = 0: p_two_sided = 2^(1-y); (5, 0): 2^-5.
TEST(TableStats, LeftOutAndFdrCalls) {
    const int32_t x[] = {0, 0, 5, 1000000, 0, 1};
    const int32_t y[] = {0, 5, 0, 1000000, 3, 1};
    table_options o;
    o.n1 = o.n2 = 1;
    o.fdr = 0.2;
    o.rule = iterations::classic;  // (1000000, 1000000) does not converge
    table_result r;
    ASSERT_EQ(compute_table(x, y, 6, o, &r), status::ok);
    EXPECT_EQ(r.left_out, 1u);
    EXPECT_EQ(r.flags[0], left_out);
    EXPECT_TRUE(std::isnan(r.q_value[0]));
    EXPECT_EQ(r.flags[3], tails_failed);
    // m = 4: (0, 5) 1/16, (5, 0) 1/32, (0, 3) 1/4, (1, 1) 1: q 0.125 0.125 1/3 1
    EXPECT_NEAR(r.q_value[1], 0.125, 1e-12);  // the tails to about 1e-15
    EXPECT_NEAR(r.q_value[4], 1.0 / 3, 1e-12);
    const change want[] = {change::none, change::up, change::down, change::na, change::none,
                           change::none};
    for (int i = 0; i < 6; i++) EXPECT_EQ(r.calls[i], want[i]) << i;
    o.min_count = 4;
    ASSERT_EQ(compute_table(x, y, 6, o, &r), status::ok);
    EXPECT_EQ(r.left_out, 3u);  // x + y = 0, 3 and 2
    EXPECT_NEAR(r.q_value[1], 0.0625, 1e-12);  // m = 2
}

}  // namespace
