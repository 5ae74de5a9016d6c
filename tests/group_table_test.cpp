// The exact test of two replicate groups through the public API, against
// edgeR's exactTest on the tables of tests/data/dispersion
// (tests/tools/edger_dispersion.R, 17 significant digits), at the tagwise
// and at the common dispersion, for the items whose group sums total at
// most 900, where edgeR enumerates (above it edgeR approximates). And the
// refusals of a design.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

const std::string kDir = std::string(QUORVEL_TEST_DATA) + "/dispersion/";

struct reference_case {
    std::vector<int> group;
    std::vector<double> size;
    double common = 0;
    std::vector<std::vector<int32_t>> counts;
    std::vector<double> tagwise, p_tagwise, p_common;
    std::vector<const int32_t *> columns() const {
        std::vector<const int32_t *> c;
        for (const auto &v : counts) c.push_back(v.data());
        return c;
    }
};

reference_case read_case(const std::string &name) {
    reference_case c;
    std::ifstream meta(kDir + name + ".meta");
    std::string line, key;
    while (std::getline(meta, line)) {
        std::istringstream f(line);
        f >> key;
        if (key == "groups") for (int g; f >> g;) c.group.push_back(g - 1);
        if (key == "sizes") for (double s; f >> s;) c.size.push_back(s);
        if (key == "common_dispersion") f >> c.common;
    }
    const size_t m = c.group.size();
    c.counts.resize(m);
    std::ifstream in(kDir + name + ".tsv");
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id;
        double skip, t, pt, pc;
        f >> id;
        for (size_t j = 0; j < m; j++) {
            int32_t v;
            f >> v;
            c.counts[j].push_back(v);
        }
        for (size_t j = 0; j < m; j++) f >> skip;
        f >> t >> pt >> pc;
        c.tagwise.push_back(t);
        c.p_tagwise.push_back(pt);
        c.p_common.push_back(pc);
    }
    return c;
}

double relative(double got, double want) {
    return got == want ? 0 : std::fabs(got - want) / std::fabs(want);
}

// Measured: at most 3e-11 relative at the tagwise dispersions and 1.4e-9
// at the common one (itself within 3.3e-10 of edgeR's), over the items of
// total at most 900; the sizes of the TMM and upper-quartile tables are the
// library's own over the six libraries, within 1e-12 of edgeR's
// calcNormFactors.
TEST(GroupTable, PValuesAgreeWithEdgeR) {
    struct row {
        const char *name;
        normalisation norm;
        double bound;  // on the p-values' relative error
    };
    // three_groups (a third group serves the estimates): its common
    // dispersion within 6.5e-9 of edgeR's, the p-values at it within 2.1e-8.
    const row cases[] = {{"three_three", normalisation::total, 1e-8},
                         {"two_four", normalisation::total, 1e-8},
                         {"three_three_tmm", normalisation::tmm, 1e-8},
                         {"three_three_uq", normalisation::upper_quartile, 1e-8},
                         {"shallow", normalisation::total, 1e-8},
                         {"three_groups", normalisation::total, 3e-8}};
    for (const row &k : cases) {
        const reference_case c = read_case(k.name);
        for (const dispersion_choice choice : {dispersion_choice::tagwise, dispersion_choice::common}) {
            group_options o;
            o.norm = k.norm;
            o.dispersion = choice;
            group_table_result r;
            ASSERT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(),
                                          c.group.data(), o, &r),
                      status::ok);
            for (size_t j = 0; j < c.size.size(); j++)
                EXPECT_LE(relative(r.estimate.sizes[j], c.size[j]), 1e-12) << k.name << " library " << j;
            const std::vector<double> &want = choice == dispersion_choice::tagwise ? c.p_tagwise : c.p_common;
            double worst = 0;
            size_t at = 0, compared = 0, other_side = 0;
            const double m1 = static_cast<double>(std::count(c.group.begin(), c.group.end(), 0));
            const double m = m1 + static_cast<double>(std::count(c.group.begin(), c.group.end(), 1));
            for (size_t i = 0; i < want.size(); i++) {
                const int64_t s = int64_t{r.sum1[i]} + r.sum2[i];
                if (s > 900) continue;
                // edgeR doubles the tail on x1's side of its mean s m1 / (m1 + m2)
                // (the lower one at the mean itself);
                // the smaller tail is on that side except near p = 1 for groups
                // of unequal sizes: there it is below edgeR's (which is 1).
                const bool edger_lower = r.sum1[i] <= static_cast<double>(s) * m1 / m;
                if (edger_lower != (r.table.p_upper[i] < r.table.p_lower[i]) &&
                    r.table.p_upper[i] != r.table.p_lower[i]) {
                    other_side++;
                    EXPECT_EQ(want[i], 1) << k.name << " item " << i + 1;
                    EXPECT_GT(r.table.p_two_sided[i], 0.95) << k.name << " item " << i + 1;
                    continue;
                }
                compared++;
                const double e = relative(r.table.p_two_sided[i], want[i]);
                if (e > worst) worst = e, at = i;
            }
            std::printf("%s %s: %zu items, worst %.3g; %zu near p = 1 on the other side\n", k.name,
                        choice == dispersion_choice::tagwise ? "tagwise" : "common", compared, worst,
                        other_side);
            EXPECT_GT(compared, want.size() / 2);
            EXPECT_LE(worst, k.bound) << k.name << " item " << at + 1 << ": " << r.table.p_two_sided[at]
                                   << " against " << want[at];
        }
    }
}

// The public estimates: edgeR's common dispersion (3.3e-10 measured;
// 6.5e-9 with three groups), the
// tagwise ones, the pseudo-counts item by item; the same on four threads.
TEST(GroupTable, EstimatesThroughTheApi) {
    // three_groups: the third group's libraries serve the estimates too.
    for (const char *name : {"two_four", "three_groups"}) {
        const reference_case c = read_case(name);
        for (const int threads : {1, 4}) {
            dispersion_result r;
            ASSERT_EQ(estimate_dispersions(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(),
                                           normalisation::total, true, 10, &r, threads),
                      status::ok);
            EXPECT_LE(relative(r.common_dispersion, c.common), std::string(name) == "two_four" ? 3e-9 : 1e-8) << name << " " << threads;
            ASSERT_EQ(r.tagwise.size(), c.tagwise.size());
            for (size_t i = 0; i < c.tagwise.size(); i++)
                EXPECT_LE(relative(r.tagwise[i], c.tagwise[i]), 1e-6) << name << " " << i;
            EXPECT_EQ(r.pseudo_counts.size(), c.tagwise.size() * c.group.size());
        }
    }
    const std::vector<int32_t> a{1, 2}, b{3, 4};
    const std::vector<const int32_t *> two{a.data(), b.data()};
    const int one_each[] = {0, 1};
    dispersion_result r;
    EXPECT_EQ(estimate_dispersions(two.data(), 2, 2, one_each, normalisation::total, true, 10, &r),
              status::one_library_groups);
    EXPECT_TRUE(std::isnan(r.common_dispersion));
}

// Swapping the groups swaps the tails exactly.
TEST(GroupTable, SwappedGroupsSwapTails) {
    const reference_case c = read_case("two_four");
    std::vector<int> swapped(c.group);
    for (int &g : swapped) g = 1 - g;
    group_options o;
    o.dispersion = dispersion_choice::common;
    group_table_result a, b;
    ASSERT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(), o, &a),
              status::ok);
    ASSERT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), swapped.data(), o, &b),
              status::ok);
    for (size_t i = 0; i < c.tagwise.size(); i++) {
        EXPECT_EQ(a.table.p_lower[i], b.table.p_upper[i]) << i;
        EXPECT_EQ(a.table.p_upper[i], b.table.p_lower[i]) << i;
    }
}

TEST(GroupTable, Refusals) {
    const std::vector<int32_t> a{1, 2, 3}, b{4, 5, 6}, zero{0, 0, 0}, negative{1, -1, 0};
    struct row {
        std::vector<const int32_t *> columns;
        std::vector<int> group;
        dispersion_choice choice;
        double given;
        status want;
    };
    const row rows[] = {
        {{a.data(), b.data()}, {0, 1}, dispersion_choice::tagwise, 0, status::one_library_groups},
        {{a.data(), b.data()}, {0, 1}, dispersion_choice::given, 0.1, status::ok},
        {{a.data(), b.data()}, {0, 1}, dispersion_choice::given, 0, status::bad_dispersion},
        {{a.data(), b.data()}, {0, 1}, dispersion_choice::given, NAN, status::bad_dispersion},
        {{a.data(), b.data(), a.data()}, {0, 0, 0}, dispersion_choice::tagwise, 0, status::bad_groups},
        {{a.data(), b.data(), a.data()}, {0, 2, 2}, dispersion_choice::tagwise, 0, status::bad_groups},
        {{a.data(), b.data(), a.data()}, {0, 3, 1}, dispersion_choice::tagwise, 0, status::bad_groups},
        {{a.data(), b.data(), a.data()}, {0, -1, 1}, dispersion_choice::tagwise, 0, status::bad_groups},
        {{a.data(), b.data(), a.data()}, {0, 2, 1}, dispersion_choice::given, 0.1, status::ok},
        {{a.data(), zero.data(), b.data()}, {0, 0, 1}, dispersion_choice::tagwise, 0, status::empty_library},
        {{a.data(), negative.data(), b.data()}, {0, 0, 1}, dispersion_choice::tagwise, 0, status::bad_count},
    };
    for (const row &k : rows) {
        group_options o;
        o.dispersion = k.choice;
        o.given = k.given;
        group_table_result r;
        EXPECT_EQ(compute_group_table(k.columns.data(), 3, k.columns.size(), k.group.data(), o, &r), k.want)
            << &k - rows;
    }
}

}  // namespace

// Sizes and dispersions given by the caller (a DGEList's): edgeR's TMM sizes
// given with no normalisation test as the library's own TMM does (equal
// within 1e-12, so within 1e-9 in the p-values), and the items' own
// tagwise dispersions given one an item as dispersion_choice::tagwise tests
// them, bit for bit; a dispersion or size that is not above 0 is refused.
TEST(GroupTable, SizesAndDispersionsGiven) {
    const reference_case c = read_case("three_three_tmm");
    group_options own;
    own.norm = normalisation::tmm;
    group_table_result want;
    ASSERT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(), own, &want),
              status::ok);
    group_options o;
    o.sizes = c.size.data();
    o.dispersion = dispersion_choice::given;
    o.item_dispersions = want.dispersion.data();
    group_table_result r;
    ASSERT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(), o, &r),
              status::ok);
    for (size_t j = 0; j < c.size.size(); j++) EXPECT_EQ(r.estimate.sizes[j], c.size[j]);
    EXPECT_EQ(r.dispersion, want.dispersion);
    for (size_t i = 0; i < c.tagwise.size(); i++)
        EXPECT_LE(relative(r.table.p_two_sided[i], want.table.p_two_sided[i]), 1e-9) << i;
    std::vector<double> bad = want.dispersion;
    bad[7] = 0;
    o.item_dispersions = bad.data();
    EXPECT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(), o, &r),
              status::bad_dispersion);
    std::vector<double> sizes = c.size;
    sizes[2] = 0;
    o.item_dispersions = want.dispersion.data();
    o.sizes = sizes.data();
    EXPECT_EQ(compute_group_table(c.columns().data(), c.tagwise.size(), c.group.size(), c.group.data(), o, &r),
              status::negative_size);
}
