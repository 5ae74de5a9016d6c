// Pseudo-counts and dispersions against edgeR: tests/data/dispersion holds
// simulated count tables (3 vs 3, 2 vs 4, with TMM and upper-quartile sizes, shallow)
// and edgeR's pseudo-counts, common and tagwise dispersions for each, made
// by tests/tools/edger_dispersion.R (edgeR only as the oracle, to 17
// significant digits). Each table below states the error measured and
// holds it with a margin; the worst row is named.
#include "lib/stats/dispersion.h"
#include "lib/stats/pseudo_counts.h"
#include "lib/special/gamma_tails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvel::detail;

namespace {

const std::string kDir = std::string(QUORVEL_TEST_DATA) + "/dispersion/";

struct reference_case {
    std::vector<int> group;
    std::vector<double> size;
    double common_size = 0, common = 0;
    std::vector<std::vector<int32_t>> counts;  // by library
    std::vector<double> pseudo;                // item by item
    std::vector<double> tagwise, p_tagwise, p_common;
    size_t items() const { return tagwise.size(); }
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
        if (key == "common_size") f >> c.common_size;
        if (key == "common_dispersion") f >> c.common;
    }
    const size_t m = c.group.size();
    c.counts.resize(m);
    std::ifstream in(kDir + name + ".tsv");
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id;
        f >> id;
        for (size_t j = 0; j < m; j++) {
            int32_t v;
            f >> v;
            c.counts[j].push_back(v);
        }
        for (size_t j = 0; j < m; j++) {
            double v;
            f >> v;
            c.pseudo.push_back(v);
        }
        double t, pt, pc;
        f >> t >> pt >> pc;
        c.tagwise.push_back(t);
        c.p_tagwise.push_back(pt);
        c.p_common.push_back(pc);
    }
    return c;
}

const char *const kCases[] = {"three_three", "two_four", "three_three_tmm", "three_three_uq", "shallow"};

double relative(double got, double want) {
    if (got == want) return 0;
    return std::fabs(got - want) / std::fmax(std::fabs(want), 1e-300);
}

// The pseudo-counts at edgeR's own common dispersion, so that they test
// the map alone: measured at most 1.6e-11 relative (the abundance's Newton
// steps and the gamma quantile), or relative to 0.01 below it.
TEST(PseudoCounts, AgreeWithEdgeR) {
    for (const char *name : kCases) {
        const reference_case c = read_case(name);
        ASSERT_GT(c.items(), 100u) << name;
        const library_groups g = make_groups(c.group.data(), c.group.size());
        EXPECT_NEAR(common_size(c.size.data(), c.size.size()) / c.common_size, 1, 1e-14) << name;
        std::vector<double> out(c.pseudo.size());
        pseudo_counts(c.columns().data(), c.items(), c.size.data(), g, &c.common, true, c.common_size,
                      out.data(), true);
        double worst = 0;
        size_t at = 0;
        for (size_t k = 0; k < out.size(); k++) {
            const double e = std::fabs(out[k] - c.pseudo[k]) / std::fmax(std::fabs(c.pseudo[k]), 1e-2);
            if (e > worst) worst = e, at = k;
        }
        std::printf("%s: pseudo worst %.3g\n", name, worst);
        EXPECT_LE(worst, 1e-10) << name << ": item " << at / c.size.size() + 1 << " library "
                                << at % c.size.size() + 1 << ": " << out[at] << " against " << c.pseudo[at];
    }
}

// The common dispersion (goal 1e-6 relative; measured at most 3.3e-10,
// where Brent's steps and edgeR's agree but for rounding) and the tagwise
// ones (goal 1e-3 relative for 99% of items; measured at most 6e-11, and
// 1e-7 on the shallow table, for every item).
TEST(Dispersion, AgreesWithEdgeR) {
    for (const char *name : kCases) {
        const reference_case c = read_case(name);
        const library_groups g = make_groups(c.group.data(), c.group.size());
        const dispersion_estimates e =
            estimate_dispersions(c.columns().data(), c.items(), c.size.data(), g, true, 10);
        EXPECT_LE(relative(e.common, c.common), 3e-9) << name << ": " << e.common << " against " << c.common;
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < c.items(); i++) {
            const double r = relative(e.tagwise[i], c.tagwise[i]);
            if (r > worst) worst = r, at = i;
        }
        std::printf("%s: common %.3g tagwise worst %.3g\n", name, relative(e.common, c.common), worst);
        EXPECT_LE(worst, 1e-6) << name << ": item " << at + 1 << ": " << e.tagwise[at] << " against "
                               << c.tagwise[at];
    }
}

}  // namespace
