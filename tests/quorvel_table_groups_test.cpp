// quorvel-table -groups as a child process: stdout bytes, stderr bytes and
// the exit status, each checked. The p-values of the 3 vs 3 table of
// tests/data/dispersion against edgeR's exactTest at its tagwise
// dispersions (tests/tools/edger_dispersion.R); the refusals word for word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

// Runs quorvel-table as a child process with two groups of library columns and pins what it
// prints. One test feeds a stored reference matrix and pairs each output row, by position, with a
// p-value read from that same reference file. The other two use small inline tables, one for
// refused arguments or inputs and one for summary lines mixed in with items. The tests share no
// state beyond the path to the reference data, so each can run alone and in either order.
const std::string kData = std::string(QUORVEL_TEST_DATA) + "/dispersion/";

process_result table(const std::vector<std::string> &args, const std::string &input = "") {
    return run_process(QUORVEL_TABLE_BINARY, args, 60, input);
}

// The counts of a reference case as a count matrix (its first seven columns).
std::string counts_of(const std::string &name, std::vector<double> *p_tagwise) {
    // Row 0 is the header: it stays in the text, so that -groups can find a1 to b6 by name, but
    // adds no p-value. Thus (*p_tagwise)[0] belongs to the first item. Each line needs at least
    // seven fields, as f[k] is not checked.
    std::ifstream in(kData + name + ".tsv");
    std::string line, text;
    for (int row = 0; std::getline(in, line); row++) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string w; std::getline(s, w, '\t');) f.push_back(w);
        for (int k = 0; k < 7; k++) text += f[k] + (k < 6 ? "\t" : "\n");
        // Counted from the end of the line: the tagwise p-value is the last field but one, so a
        // column added after it would shift what is read here.
        if (row > 0) p_tagwise->push_back(std::atof(f[f.size() - 2].c_str()));
    }
    return text;
}

// Every p_two_sided (6 significant digits) equals edgeR's rounded alike,
// where the group sums total at most 900; the dispersion column too.
TEST(TableGroups, PValuesAgreeWithEdgeR) {
    std::vector<double> want;
    const std::string input = counts_of("three_three", &want);
    const process_result r = table({"-groups", "a1,a2,a3", "b4,b5,b6", "-"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    // The common size is the geometric mean of the six column totals, and the BCV is the square
    // root of the dispersion: sqrt(0.108414) = 0.3293.
    EXPECT_EQ(r.err,
              "quorvel-table: standard input: group 1: column 2, a1; column 3, a2; column 4, a3; group 2: column 5, b4; "
              "column 6, b5; column 7, b6\n"
              "quorvel-table: library sizes 38472, 54310, 24847, 44106, 32573, 75312 (column totals); "
              "common size 42161.85303\n"
              "quorvel-table: common dispersion 0.108414 (BCV 0.3293); tests at the tagwise "
              "dispersions (prior.df 10, moving-average trend)\n"
              "quorvel-table: 300 items; 6 left out of the correction (x = y = 0); no calls without -fdr\n");
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\tlog2_mean_cpm\t"
                    "log10_p\tdispersion");
    // Counts the rows really compared: without the check after the loop, a filter that skipped too
    // much would still pass. Of the 300 items 260 are compared and 40 lie above the limit.
    size_t compared = 0;
    // i also advances on skipped rows, so want[i] stays with its item as long as the output keeps
    // the input's order.
    for (size_t i = 0; std::getline(out, line); i++) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string w; std::getline(s, w, '\t');) f.push_back(w);
        ASSERT_EQ(f.size(), 11u) << line;
        if (std::atof(f[1].c_str()) + std::atof(f[2].c_str()) > 900) continue;
        char expect[32];
        // %g gives six significant digits, so the comparison is of text: 0.01234567 would have to
        // be printed as 0.0123457.
        std::snprintf(expect, sizeof expect, "%g", want[i]);
        EXPECT_EQ(f[5], expect) << line;
        compared++;
    }
    EXPECT_EQ(compared, 260u);
}

TEST(TableGroups, Refusals) {
    // Column z is 0 in both items, which makes it a library of size 0 for the last refusal below.
    const std::string input = "id\ta1\ta2\tb1\tb2\tz\ng1\t1\t2\t3\t4\t0\ng2\t5\t6\t7\t8\t0\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage_start = "usage: quorvel-table";
    // Two refusals follow the line that lists the groups and two come without it: a column shared
    // by both groups or missing from the header stops the run before that line is written.
    const row rows[] = {
        {{"-groups", "a1", "b1,b2", "-"},
         "quorvel-table: standard input: group 1: column 2, a1; group 2: column 4, b1; column 5, b2\n"
         "quorvel-table: -groups: group 1 has one library, so its variation cannot be estimated: give a "
         "dispersion with -dispersion D (edgeR's guide suggests a BCV of 0.4 for human samples, 0.1 for "
         "genetically identical organisms)\n"},
        {{"-groups", "a1,a2", "a2,b2", "-"}, "quorvel-table: -groups: column 3, a2 is in both groups\n"},
        {{"-groups", "a1,a2", "b1,xx", "-"},
         "quorvel-table: standard input:1: no column named \"xx\" in the header (id, a1, a2, b1, b2, z)\n"},
        {{"-groups", "a1,a2", "b1,z", "-"},
         "quorvel-table: standard input: group 1: column 2, a1; column 3, a2; group 2: column 4, b1; column 6, z\n"
         "quorvel-table: standard input: library column 6, z counts nothing\n"},
    };
    for (const row &k : rows) {
        const process_result r = table(k.args, input);
        EXPECT_EQ(r.status, 1) << k.args[1];
        EXPECT_EQ(r.out, "") << k.args[1];
        EXPECT_EQ(r.err, k.err) << k.args[1];
    }
    // -bcv B is -dispersion B^2 with groups too; 0 is refused there.
    const process_result bcv = table({"-groups", "a1", "b1", "-bcv", "0.5", "-"}, input);
    // 0.5 squared is 0.25. One library a group is accepted here because the dispersion is given,
    // unlike in the first row above.
    const process_result d = table({"-groups", "a1", "b1", "-dispersion", "0.25", "-"}, input);
    EXPECT_EQ(bcv.status, 0) << bcv.err;
    EXPECT_EQ(bcv.out, d.out);
    // The dispersion is the last column, hence the newline after it.
    EXPECT_NE(bcv.out.find("\t0.25\n"), std::string::npos) << bcv.out;
    const process_result zero = table({"-groups", "a1,a2", "b1,b2", "-dispersion", "0", "-"}, input);
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.out, "");
    // Skips the first line of standard error; the refusal must be all that remains.
    EXPECT_EQ(zero.err.substr(zero.err.find('\n') + 1),
              "quorvel-table: -dispersion 0: the group test needs a dispersion above 0\n");
    // Options that do not apply: the message, then the usage.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-groups", "a1,a2", "b1,b2", "-sig", "0.05"},
          std::vector<std::string>{"-groups", "a1,,a2", "b1,b2"},
          std::vector<std::string>{"-groups", "a1,a2", "b1,b2", "-dispersion", "-1"},
          std::vector<std::string>{"-dispersion", "common"},
          std::vector<std::string>{"-groups", "a1,a2", "b1,b2", "-test", "binomial"}}) {
        const process_result r = table(args, input);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out, "");
        // The leading newline demands a line before the usage, so usage printed alone would fail.
        EXPECT_NE(r.err.find("\n" + usage_start), std::string::npos) << r.err;
    }
}

// htseq-count's and STAR's summary lines count reads, not items: left out
// with the notice the two-library table gives, the rest as without them.
TEST(TableGroups, SummaryLinesLeftOut) {
    // Column totals are the library sizes, so a summary line taken as an item would change more
    // than its own row: a1 totals 1 + 5 + 9 = 15 here, but would total 155 with the 90 and 50
    // below.
    const std::string items = "id\ta1\ta2\tb1\tb2\ng1\t1\t2\t3\t4\ng2\t5\t6\t7\t8\ng3\t9\t2\t0\t4\n";
    const std::string input = "id\ta1\ta2\tb1\tb2\nN_unmapped\t90\t80\t70\t60\ng1\t1\t2\t3\t4\n"
                              "g2\t5\t6\t7\t8\n__no_feature\t50\t50\t50\t50\ng3\t9\t2\t0\t4\n";
    const std::vector<std::string> args = {"-groups", "a1,a2", "b1,b2", "-dispersion", "0.1", "-"};
    const process_result without = table(args, items);
    const process_result r = table(args, input);
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, without.out);
    const std::string groups_line =
        "quorvel-table: standard input: group 1: column 2, a1; column 3, a2; group 2: column 4, b1; column 5, b2\n";
    // Must hold before the next check: substr throws if standard error is shorter than this line.
    ASSERT_EQ(without.err.substr(0, groups_line.size()), groups_line);
    // The notice belongs right after the groups line, and names __no_feature first although
    // N_unmapped comes earlier in the input.
    EXPECT_EQ(r.err, groups_line +
                         "quorvel-table: standard input: left out 2 summary lines (__no_feature, N_unmapped)\n" +
                         without.err.substr(groups_line.size()));
}

}  // namespace
