// quorvel-table at the edges of its options: each range's end values
// taken, and, where a command line breaks two rules, the refusal that the
// rules' order puts first; each run's standard output, standard error and
// status compared exactly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "run_process.h"
#include "table_usage.h"

namespace {

struct edge_case {
    const char *name;
    std::vector<std::string> args;  // "@/" begins a name in the test's folder
    std::string input;              // standard input
    int status;
    std::string out, err;
    std::vector<std::pair<std::string, std::string>> files = {};  // written into the folder first
};

void PrintTo(const edge_case &c, std::ostream *os) { *os << c.name; }

class TableOptionEdges : public ::testing::TestWithParam<edge_case> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-option-edges-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string dir_;
};

TEST_P(TableOptionEdges, WritesExactlyTheExpectedBytes) {
    const edge_case &c = GetParam();
    for (const auto &f : c.files) std::ofstream(dir_ + "/" + f.first) << f.second;
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a.rfind("@/", 0) == 0 ? dir_ + a.substr(1) : a);
    const process_result r = run_process(QUORVEL_TABLE_BINARY, args, 60, c.input);
    auto placed = [&](std::string s) {
        for (size_t at; (at = s.find("@/")) != std::string::npos;) s.replace(at, 1, dir_);
        return s;
    };
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, placed(c.err));
    EXPECT_EQ(r.status, c.status);
}

// One item, x = 1, y = 2 at the column totals n1 = 1, n2 = 2, p = 1/3, by
// hand: p_upper = P(x' <= 1 | s = 3) = (8 + 12) / 27 = 0.740741, p_lower =
// P(x' >= 2 | s = 4) = (24 + 8 + 1) / 81 = 0.407407, p_two_sided = 2
// p_lower = 0.814815 (its own q-value), log10 of it -0.0889410833.
const std::string kItem = "a\t1\t2\n";
const std::string kRow =
    "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\tlog2_mean_cpm\tlog10_p\n"
    "a\t1\t2\t0.407407\t0.740741\t0.814815\t0.814815\t0\t19.9316\t-0.08894108334\n";
const std::string kRun =
    "quorvel-table: standard input:1: taken as an item, not a header (-header makes it one): a, 1, 2\n"
    "quorvel-table: library sizes n1 = 1, n2 = 2 (column totals)\n"
    "quorvel-table: 1 item; 0 left out of the correction (x = y = 0); no calls without -sig or -fdr\n";

// The end values of each range are taken, as -h states the ranges.
INSTANTIATE_TEST_SUITE_P(RangeEnds, TableOptionEdges, ::testing::Values(
    edge_case{"MinCountZero", {"-min-count", "0"}, kItem, 0, kRow, kRun},
    edge_case{"PlotLabelThousand", {"-plot-label", "1000", "-plot", "@/ma.svg"}, kItem, 0, kRow, kRun},
    edge_case{"PlotSizeNarrowAndTall", {"-plot-size", "2,50", "-volcano", "@/v.svg"}, kItem, 0, kRow, kRun},
    edge_case{"PlotSizeWideAndLow", {"-plot-size", "50,2", "-plot", "@/ma.svg"}, kItem, 0, kRow, kRun}));

// Two rules broken at once: the refusal the rules give first.
INSTANTIATE_TEST_SUITE_P(FirstRefusal, TableOptionEdges, ::testing::Values(
    edge_case{"GroupsSigBeforeDiff", {"-groups", "a1", "b1", "-diff", "3", "4", "-sig", "0.05"}, kItem, 1, "",
              "quorvel-table: -sig: the interval bounds are not defined for the group test\n" + kTableUsage},
    edge_case{"GroupsClassicBeforeTest", {"-groups", "a1", "b1", "-test", "binomial", "-classic"}, kItem, 1, "",
              "quorvel-table: -classic applies to the two-library tails only\n" + kTableUsage}));

// Refusals beyond a range's end, and of what one mode cannot take.
INSTANTIATE_TEST_SUITE_P(Refused, TableOptionEdges, ::testing::Values(
    // -bcv's range is that of D = B^2: 1e-5 to 1e5 for B
    edge_case{"BcvBelowRange", {"-bcv", "1e-6"}, kItem, 1, "",
              "quorvel-table: -bcv: \"1e-6\" is not 0 or a coefficient of variation from 1e-5 to 1e5\n" +
                  kTableUsage},
    // a B whose square is 0 in doubles is not B = 0
    edge_case{"BcvSquaredToZero", {"-bcv", "1e-310"}, kItem, 1, "",
              "quorvel-table: -bcv: \"1e-310\" is not 0 or a coefficient of variation from 1e-5 to 1e5\n" +
                  kTableUsage},
    edge_case{"BcvAboveRange", {"-bcv", "2e5"}, kItem, 1, "",
              "quorvel-table: -bcv: \"2e5\" is not 0 or a coefficient of variation from 1e-5 to 1e5\n" +
                  kTableUsage},
    edge_case{"GroupsTwoFiles", {"-groups", "a1", "b1", "@/m.tsv", "@/m.tsv"}, "", 1, "",
              "quorvel-table: -groups reads one count matrix; \"@/m.tsv\" is one too many\n" + kTableUsage,
              {{"m.tsv", "id\ta1\tb1\ng\t1\t2\n"}}},
    edge_case{"PlotLabelWithoutAPlot", {"-plot-label", "3"}, kItem, 1, "",
              "quorvel-table: -plot-size, -plot-title and -plot-label apply to -plot and -volcano only\n" +
                  kTableUsage},
    edge_case{"SummaryIsTheTable", {"-o", "@/s_mqc.tsv", "-summary", "@/s_mqc.tsv"}, kItem, 1, "",
              "quorvel-table: -o and a plot or -summary name the same file \"@/s_mqc.tsv\"\n" + kTableUsage},
    edge_case{"JoinMissingZeros", {"-join", "-", "@/b.txt", "-join-missing", "zeros"}, kItem, 1, "",
              "quorvel-table: -join-missing takes the word zero\n" + kTableUsage, {{"b.txt", kItem}}}));

// -strip-version leaves out a last "." followed by digits, and only then:
// an identifier ending in "." keeps it (ENSG1. is not ENSG1), and ENSG2.3
// and ENSG2.4 pair as ENSG2.
INSTANTIATE_TEST_SUITE_P(StripVersion, TableOptionEdges, ::testing::Values(
    edge_case{"TrailingDotIsNoVersion", {"-join", "-", "@/b.txt", "-strip-version"}, "ENSG1.\t5\nENSG2.3\t7\n", 1,
              "", "quorvel-table: @/b.txt: no line for \"ENSG1.\" (standard input:1); -join-missing zero counts it as 0\n",
              {{"b.txt", "ENSG1\t6\nENSG2.4\t8\n"}}},
    edge_case{"TrailingDotKept", {"-join", "-", "@/b.txt", "-strip-version"}, "ENSG1.\t5\nENSG2.3\t7\n", 0,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\tlog2_mean_cpm\tlog10_p\n"
              "ENSG1.\t5\t6\t0.50575\t0.603097\t1\t1\t0.040642\t18.6889\t0\n"
              "ENSG2\t7\t8\t0.474439\t0.619199\t0.948877\t1\t-0.0297473\t19.1391\t-0.02278993788\n",
              "quorvel-table: standard input:1: taken as an item, not a header (-header makes it one): ENSG1., 5\n"
              "quorvel-table: @/b.txt:1: taken as an item, not a header (-header makes it one): ENSG1., 6\n"
              "quorvel-table: library sizes n1 = 12, n2 = 14 (column totals)\n"
              "quorvel-table: 2 items; 0 left out of the correction (x = y = 0); no calls without -sig or -fdr\n",
              {{"b.txt", "ENSG1.\t6\nENSG2.4\t8\n"}}},
    // with -strip-version given, no hint to give it: G.1.2 is G.1 here,
    // which G.3 of the other file is not
    edge_case{"NoHintOnceGiven", {"-join", "-", "@/b.txt", "-join-missing", "zero", "-strip-version"},
              "G.1.2\t5\n", 1, "",
              "quorvel-table: -join-missing zero: only 0 of the 1 identifiers of standard input are in the "
              "other file (fewer than half): the files do not count the same items, and a 0 would stand "
              "for most counts\n",
              {{"b.txt", "G.3\t6\nH\t1\n"}}}));

}  // namespace
