// Effective library sizes against edgeR: tests/data/normalisation holds
// count tables and edgeR's calcNormFactors (TMM and upper quartile) times
// the column totals for each, made by tests/tools/edger_sizes.R (edgeR is
// only the oracle, to 17 significant digits). The sizes must agree to
// 1e-6 relative; the worst row is named.
#include "lib/stats/normalisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::detail;

namespace {

const std::string kDir = std::string(QUORVEL_TEST_DATA) + "/normalisation/";

// The counts of a table written by edger_sizes.R: a header, then id, x, y.
void read_counts(const std::string &name, std::vector<int32_t> *x, std::vector<int32_t> *y) {
    std::ifstream in(kDir + name + ".tsv");
    std::string line, id;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int32_t a, b;
        fields >> id >> a >> b;
        x->push_back(a);
        y->push_back(b);
    }
}

TEST(Normalisation, SizesAgreeWithEdgeR) {
    std::ifstream ref(kDir + "edger_sizes.tsv");
    ASSERT_TRUE(ref.good());
    std::string line, worst;
    double worst_error = 0;
    int rows = 0;
    while (std::getline(ref, line)) {
        if (line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, method;
        double want1, want2;
        fields >> name >> method >> want1 >> want2;
        std::vector<int32_t> x, y;
        read_counts(name, &x, &y);
        ASSERT_FALSE(x.empty()) << name;
        table_options o;
        o.norm = method == "tmm" ? normalisation::tmm : normalisation::upper_quartile;
        table_result r;
        ASSERT_EQ(compute_table(x.data(), y.data(), x.size(), o, &r), status::ok) << line;
        for (double e : {std::fabs(r.size1 / want1 - 1), std::fabs(r.size2 / want2 - 1)}) {
            EXPECT_LE(e, 1e-6) << line << ": " << r.size1 << " " << r.size2;
            if (e > worst_error) worst_error = e, worst = line;
        }
        rows++;
    }
    EXPECT_EQ(rows, 26);
    std::printf("largest relative difference from edgeR: %.3g (%s)\n", worst_error, worst.c_str());
}

// With -norm, the tails are at the ratio of the effective sizes; with
// total, byte for byte at the ratio of the whole numbers.
TEST(Normalisation, TailsUseTheEffectiveSizes) {
    std::vector<int32_t> x, y;
    read_counts("small", &x, &y);
    table_options o;
    o.norm = normalisation::tmm;
    table_result r;
    ASSERT_EQ(compute_table(x.data(), y.data(), x.size(), o, &r), status::ok);
    // small's TMM sizes by edgeR (edger_sizes.tsv) times 10^6, rounded:
    // whole sizes at nearly the same ratio (to 1e-9), so nearly the same tails.
    const tails_result t = tails(x[0], y[0], 226174652, 298229706);
    EXPECT_NEAR(r.p_lower[0], t.lower, 1e-8);
    EXPECT_NEAR(r.p_upper[0], t.upper, 1e-8);
    o.norm = normalisation::total;
    ASSERT_EQ(compute_table(x.data(), y.data(), x.size(), o, &r), status::ok);
    const tails_result whole = tails(x[0], y[0], r.n1, r.n2);
    EXPECT_EQ(r.p_lower[0], whole.lower);
    EXPECT_EQ(r.p_upper[0], whole.upper);
    EXPECT_EQ(r.size1, static_cast<double>(r.n1));
}

}  // namespace
