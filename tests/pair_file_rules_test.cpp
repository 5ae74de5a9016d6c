// The pair files of shards at their edges: what -pairs-sum reads back
// (the largest x and count taken whole, one beyond refused, repeated pairs,
// counts of 0 and a file without its header refused) and the modes that
// write no table refusing a table's outputs; each run's standard output,
// standard error and status compared exactly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

class PairFileRules : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-pair-rules-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + "/" + name) << text;
        return dir_ + "/" + name;
    }
    std::string dir_;
};

const std::string kHead = "# quorvel-table pairs\nx\ty\tcount\n";
const std::string kNotAPairFile = " (not a pair file of quorvel-table -pairs-out or -pairs-sum)\n";

// x up to 2147483647 and a count up to 2^64 - 1 are read whole.
TEST_F(PairFileRules, LargestValuesReadWhole) {
    const std::string text = kHead + "2147483647\t2\t18446744073709551615\n";
    const process_result r = run_process(QUORVEL_TABLE_BINARY, {"-pairs-sum", write("max.pairs", text)});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, "quorvel-table: 1 pair files: 18446744073709551615 items, 1 distinct pairs (x, y)\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(PairFileRules, Refusals) {
    const std::string pairs = write("p.pairs", kHead + "1\t2\t1\n");
    const std::string items = write("a.tsv", "a\t1\t2\n");
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"x past 2147483647", {"-pairs-sum", write("big.pairs", kHead + "2147483648\t2\t1\n")},
         "quorvel-table: -pairs-sum " + dir_ + "/big.pairs: line 3: not three whole numbers x, y, count" +
             kNotAPairFile},
        {"a pair twice", {"-pairs-sum", write("rep.pairs", kHead + "1\t2\t4\n1\t2\t1\n")},
         "quorvel-table: -pairs-sum " + dir_ + "/rep.pairs: line 4: not distinct pairs ascending by x, then "
             "y, with counts above 0" + kNotAPairFile},
        {"a count of 0", {"-pairs-sum", write("zero.pairs", kHead + "1\t2\t0\n")},
         "quorvel-table: -pairs-sum " + dir_ + "/zero.pairs: line 3: not distinct pairs ascending by x, then "
             "y, with counts above 0" + kNotAPairFile},
        {"no header", {"-pairs-sum", write("headless.pairs", "# quorvel-table pairs\n")},
         "quorvel-table: -pairs-sum " + dir_ + "/headless.pairs: line 1: the file ends before its header" +
             kNotAPairFile},
        {"-pairs-sum with a plot", {"-pairs-sum", pairs, "-volcano", dir_ + "/v.svg"},
         "quorvel-table: -pairs-sum writes pairs, not a table: it draws no plot\n"},
        {"-tmm-sums-out with -o",
         {"-norm", "tmm", "-pairs", pairs, "-tmm-sums-out", dir_ + "/s.txt", "-o", dir_ + "/t.tsv", items},
         "quorvel-table: -tmm-sums-out writes the sums, not the table: -o and the plots are too many\n"},
    };
    for (const auto &c : cases) {
        const process_result r = run_process(QUORVEL_TABLE_BINARY, c.args);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
    }
}

}  // namespace
