// -summary's row, field by field, for runs whose figures and names are
// known by hand: sizes of seven digits written whole, the test named by
// its dispersion (0 is the binomial test), the dispersion to ten digits,
// "none" without calls, and the sample's name from the file's name; and
// the summary line on standard error for -min-count 1, which leaves out
// what is always left out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

struct summary_case {
    const char *name;
    std::vector<std::string> args;
    std::string input;    // standard input
    std::string file;     // the summary's name in the test's folder
    std::string row;      // its last line
    std::string err_end;  // the end of standard error
};

void PrintTo(const summary_case &c, std::ostream *os) { *os << c.name; }

class SummaryFile : public ::testing::TestWithParam<summary_case> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-summary-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { EXPECT_EQ(run_process("/bin/rm", {"-rf", dir_}).status, 0); }
    std::string dir_;
};

TEST_P(SummaryFile, RowAsWorkedOut) {
    const summary_case &c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("-summary");
    args.push_back(dir_ + "/" + c.file);
    const process_result r = run_process(QUORVEL_TABLE_BINARY, args, 60, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir_ + "/" + c.file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t last = text.rfind('\n', text.size() - 2);
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last + 1), c.row);
    ASSERT_GE(r.err.size(), c.err_end.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.err_end.size()), c.err_end);
}

// a: x = 1, y = 2 (column totals 1 and 2); b: x = y = 0, always left out.
const std::string kItems = "a\t1\t2\nb\t0\t0\n";
const std::string kNoCalls = "quorvel-table: 2 items; 1 left out of the correction (x = y = 0); no calls without -sig or -fdr\n";

INSTANTIATE_TEST_SUITE_P(Runs, SummaryFile, ::testing::Values(
    summary_case{"SizesWhole", {"-diff", "1234567", "7654321"}, kItems, "big_mqc.tsv",
                 "big\t1234567\t7654321\tfrom -diff\ttotal\t1234567\t7654321\tpredictive\tNA\t2\t1\tnone\t0\t0\n",
                 kNoCalls},
    summary_case{"DispersionZeroIsBinomial", {"-dispersion", "0"}, kItems, "d0_mqc.tsv",
                 "d0\t1\t2\tcolumn totals\ttotal\t1\t2\tbinomial\tNA\t2\t1\tnone\t0\t0\n", kNoCalls},
    summary_case{"DispersionToTenDigits", {"-dispersion", "0.123456789"}, kItems, "d1_mqc.tsv",
                 "d1\t1\t2\tcolumn totals\ttotal\t1\t2\tnegative binomial\t0.123456789\t2\t1\tnone\t0\t0\n",
                 kNoCalls},
    // x + y < 1 leaves out no more than x = y = 0, and is said so
    summary_case{"MinCountOne", {"-min-count", "1"}, kItems, "m1_mqc.tsv",
                 "m1\t1\t2\tcolumn totals\ttotal\t1\t2\tpredictive\tNA\t2\t1\tnone\t0\t0\n", kNoCalls},
    // a name that is only the suffix keeps its stem; a carriage return
    // would break the row
    summary_case{"NameOnlyTheSuffix", {}, kItems, "_mqc.tsv",
                 "_mqc\t1\t2\tcolumn totals\ttotal\t1\t2\tpredictive\tNA\t2\t1\tnone\t0\t0\n", kNoCalls},
    summary_case{"CarriageReturnInTheName", {}, kItems, "a\rb_mqc.tsv",
                 "a b\t1\t2\tcolumn totals\ttotal\t1\t2\tpredictive\tNA\t2\t1\tnone\t0\t0\n", kNoCalls}));

}  // namespace
