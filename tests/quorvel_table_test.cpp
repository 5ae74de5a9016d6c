// quorvel-table end to end: its rows against quorvel run on the same
// counts, q-values worked by hand, the input format, and bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::vector<std::vector<std::string>> rows_of(const std::string &out) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : split(out, '\n'))
        if (!line.empty()) rows.push_back(split(line, '\t'));
    return rows;
}

class Table : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvel-table-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        const process_result r = run_process("/bin/rm", {"-rf", dir_});
        EXPECT_EQ(r.status, 0);
    }
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    process_result table(const std::vector<std::string> &args, const std::string &input = "") {
        return run_process(QUORVEL_TABLE_BINARY, args, 60, input);
    }
    std::string dir_;
};

// The value on a probability line of quorvel, "P( y <= k | x = x ) = v ".
std::string value_of(const std::string &line) {
    const size_t eq = line.rfind(") = ");
    return line.substr(eq + 4, line.size() - eq - 5);  // drop the trailing blank
}

// Every row agrees with quorvel: probabilities with its -yvalue lines,
// bounds with its interval result line, NA where quorvel fails.
TEST_F(Table, RowsAgreeWithQuorvel) {
    const int counts[][2] = {{0, 0},       {5, 12},         {10, 2},          {100, 140},
                             {3, 1000},    {999, 0},        {40, 47},         {123456, 123000},
                             {2147483647, 0}, {0, 2147483647}, {1000000, 1000000}, {7, 7}};
    struct sizes {
        const char *n1, *n2, *sig;
    } runs[] = {{"3", "7", "0.05"}, {"1", "1", "1e-6"}, {"1000", "1", "0.5"}};
    std::string input = "id\tx\ty\n";
    for (const auto &c : counts)
        input += "item" + std::to_string(c[0]) + "_" + std::to_string(c[1]) + "\t" +
                 std::to_string(c[0]) + "\t" + std::to_string(c[1]) + "\n";
    const std::string path = write("items.tsv", input);
    for (const sizes &s : runs) {
        const process_result r = table({"-diff", s.n1, s.n2, "-sig", s.sig, path});
        const auto rows = rows_of(r.out);
        ASSERT_EQ(rows.size(), 1 + std::size(counts)) << r.err;
        EXPECT_EQ(r.status, 1) << "the x = y = 1000000 row does not converge";
        for (size_t i = 0; i < std::size(counts); i++) {
            const auto &row = rows[i + 1];
            ASSERT_EQ(row.size(), 10u);
            const std::string x = std::to_string(counts[i][0]), y = std::to_string(counts[i][1]);
            SCOPED_TRACE("x=" + x + " y=" + y + " -diff " + s.n1 + " " + s.n2 + " -sig " + s.sig);
            const process_result prob =
                run_process(QUORVEL_BINARY, {"-xvalue", x, "-yvalue", y, "-diff", s.n1, s.n2});
            if (prob.status == 0) {
                const auto lines = split(prob.out, '\n');
                EXPECT_EQ(row[3], value_of(lines[0]));
                EXPECT_EQ(row[4], value_of(lines[1]));
            } else {
                EXPECT_EQ(row[3], "NA");
                EXPECT_EQ(row[4], "NA");
                EXPECT_EQ(row[6], "NA");
            }
            const process_result bounds =
                run_process(QUORVEL_BINARY, {"-xvalue", x, "-sig", s.sig, "-diff", s.n1, s.n2});
            if (bounds.status == 0) {
                // "x lower--upper\n", lower "*" when there is none
                const std::string line = bounds.out.substr(bounds.out.find(' ') + 1);
                const size_t dash = line.find("--");
                const std::string lower = line.substr(0, dash);
                EXPECT_EQ(row[7], lower == "*" ? "NA" : lower);
                EXPECT_EQ(row[8], line.substr(dash + 2, line.size() - dash - 3));
            } else {
                EXPECT_EQ(row[7] + row[8] + row[9], "NANANA");
            }
        }
    }
}

// -diff 1 1. p_two_sided: (0, 0) 1; (0, 5) and (5, 0) 2 * 2^-6 = 0.03125;
// (0, 3) 2 * 2^-4 = 0.125. Sorted with m = 4: 0.03125 0.03125 0.125 1,
// m p / rank: 0.125 0.0625 0.166667 1, running minimum from the top:
// 0.0625 0.0625 0.166667 1.
TEST_F(Table, QValuesWorkedByHand) {
    const process_result r =
        table({"-diff", "1", "1"}, "a\t0\t0\nb\t0\t5\nc\t5\t0\nd\t0\t3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\n"
              "a\t0\t0\t0.5\t0.5\t1\t1\n"
              "b\t0\t5\t0.984375\t0.015625\t0.03125\t0.0625\n"
              "c\t5\t0\t0.015625\t0.984375\t0.03125\t0.0625\n"
              "d\t0\t3\t0.9375\t0.0625\t0.125\t0.166667\n");
    EXPECT_EQ(r.err, "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n");
}

// Comments, blank lines, a header in each file, CRLF, no final newline,
// standard input as "-", and column totals over all files as the sizes.
TEST_F(Table, InputFormat) {
    const std::string a = write("a.tsv", "# counts\r\n\r\ngene\tlib1\tlib2\r\ng1\t0\t5\r\n  \n");
    const std::string b = write("b.tsv", "gene\tone\ttwo\n#\tx\ty\ng2\t5\t0");
    const process_result r = table({a, "-", b}, "g3\t0\t0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quorvel-table: library sizes n1 = 5, n2 = 5 (column totals)\n");
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\n"
              "g1\t0\t5\t0.984375\t0.015625\t0.03125\t0.046875\n"
              "g3\t0\t0\t0.5\t0.5\t1\t1\n"
              "g2\t5\t0\t0.015625\t0.984375\t0.03125\t0.046875\n");
}

// With -sig: the interval of each x, and where y lies in it. x = 10 at
// 0.05 has bounds 2 and 22, x = 0 has none below and 5 above.
TEST_F(Table, IntervalColumns) {
    const process_result r = table({"-sig", "0.05", "-diff", "1", "1"},
                                   "a\t10\t2\nb\t10\t3\nc\t10\t22\nd\t0\t0\ne\t0\t5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][7] + " " + rows[0][8] + " " + rows[0][9], "lower upper change");
    const char *want[] = {"2 22 down", "2 22 none", "2 22 up", "NA 5 none", "NA 5 up"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(rows[i + 1][7] + " " + rows[i + 1][8] + " " + rows[i + 1][9], want[i]);
}

// The examples of the README and the man page, byte for byte. Tails and
// bounds as computed by tests/tools/expected_tails.py (exact binomial sums)
// at 115:154 and 1:1; q-values by hand: at 115:154 the p-values sort as
// B 0.00504381, A 0.295032, D 0.744066, C 0.855019, so m p / rank is
// 0.0201752, 0.590064, 0.992088 (above C's 0.855019, which it takes), 0.855019.
TEST_F(Table, DocumentedExamples) {
    const std::string path = write("counts.tsv",
                                   "# counts per gene\nid\tlib1\tlib2\ngeneA\t5\t12\n"
                                   "geneB\t10\t2\ngeneC\t0\t0\ngeneD\t100\t140\n");
    const process_result readme = table({"-sig", "0.05", path});
    EXPECT_EQ(readme.status, 0);
    EXPECT_EQ(readme.err, "quorvel-table: library sizes n1 = 115, n2 = 154 (column totals)\n");
    EXPECT_EQ(readme.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlower\tupper\tchange\n"
              "geneA\t5\t12\t0.852484\t0.147516\t0.295032\t0.590064\t0\t18\tnone\n"
              "geneB\t10\t2\t0.0025219\t0.997478\t0.00504381\t0.0201752\t4\t28\tdown\n"
              "geneC\t0\t0\t0.427509\t0.572491\t0.855019\t0.855019\tNA\t6\tnone\n"
              "geneD\t100\t140\t0.627967\t0.372033\t0.744066\t0.855019\t101\t172\tnone\n");
    const process_result man =
        table({"-diff", "1", "1", "-sig", "0.05"}, "id\tx\ty\nA\t5\t12\nB\t10\t2\n");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlower\tupper\tchange\n"
              "A\t5\t12\t0.951874\t0.0481262\t0.0962524\t0.0962524\t0\t14\tnone\n"
              "B\t10\t2\t0.0112305\t0.98877\t0.0224609\t0.0449219\t2\t22\tdown\n");
}

// A row whose continued fraction does not converge: NA, a warning naming
// its line, the other rows still written, status 1.
TEST_F(Table, NonConvergenceGivesNA) {
    const std::string path = write("big.tsv", "id\tx\ty\nok\t5\t12\nbig\t1000000\t1000000\n");
    const process_result r = table({"-diff", "1", "1", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\n"
              "ok\t5\t12\t0.951874\t0.0481262\t0.0962524\t0.0962524\n"
              "big\t1000000\t1000000\tNA\tNA\tNA\tNA\n");
    EXPECT_EQ(r.err, "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                     "quorvel-table: " + path +
                         ":3: the continued fraction does not converge for x = 1000000, "
                         "y = 1000000; its probabilities are NA\n");
}

// The same table on one thread and on several: the same bytes.
TEST_F(Table, ThreadsKeepTheOrder) {
    std::string input;
    unsigned s = 12345;
    for (int i = 0; i < 20000; i++) {
        s = s * 1103515245u + 12345u;
        input += "r" + std::to_string(i) + "\t" + std::to_string((s >> 8) % 300) + "\t" +
                 std::to_string((s >> 20) % 300) + "\n";
    }
    const process_result one = table({"-threads", "1", "-sig", "0.01"}, input);
    const process_result many = table({"-threads", "7", "-sig", "0.01"}, input);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(rows_of(one.out).size(), 20001u);
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(one.err, many.err);
}

struct bad_case {
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string err;
};

class TableBadInput : public ::testing::TestWithParam<bad_case> {};

// Bad input: one message, nothing on standard output, status 1.
TEST_P(TableBadInput, IsNamedAndNothingIsWritten) {
    const bad_case &c = GetParam();
    const process_result r = run_process(QUORVEL_TABLE_BINARY, c.args, 60, c.input);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
}

const std::string kUsage =
    "usage: quorvel-table [-diff n1 n2] [-sig significance] [-threads N] [FILE ...]\n";

INSTANTIATE_TEST_SUITE_P(Lines, TableBadInput, ::testing::Values(
    bad_case{{}, "a\t1\t2\nb\t3\n",
             "quorvel-table: standard input:2: expected 3 tab-separated fields, found 2\n"},
    bad_case{{}, "a\t1\t2\t4\n",
             "quorvel-table: standard input:1: expected 3 tab-separated fields, found 4\n"},
    bad_case{{}, "h\tx\ty\nb\t-3\t2\n",
             "quorvel-table: standard input:2: count \"-3\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{{}, "b\t3\t2.5\n",
             "quorvel-table: standard input:1: count \"2.5\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{{}, "b\t2147483648\t1\n",
             "quorvel-table: standard input:1: count \"2147483648\" is not a whole number from 0 "
             "to 2147483647\n"},
    bad_case{{}, "a\t1\t2\nb\tx\ty\n",
             "quorvel-table: standard input:2: count \"x\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{{}, "b\t5\tabc\n",
             "quorvel-table: standard input:1: count \"abc\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{{}, "b\t\t1\n",
             "quorvel-table: standard input:1: count \"\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{{"/nonexistent/counts.tsv"}, "",
             "quorvel-table: /nonexistent/counts.tsv: cannot open: No such file or "
             "directory\n"}));

INSTANTIATE_TEST_SUITE_P(Options, TableBadInput, ::testing::Values(
    bad_case{{"-threads", "0"}, "a\t1\t2\n",
             "quorvel-table: -threads: \"0\" is not a whole number from 1 to 1024\n" + kUsage},
    bad_case{{"-foo"}, "a\t1\t2\n", "quorvel-table: unknown option \"-foo\"\n" + kUsage},
    bad_case{{"-sig", "abc"}, "a\t1\t2\n",
             "quorvel-table: -sig: \"abc\" is not a number\n" + kUsage},
    bad_case{{"-diff", "1"}, "a\t1\t2\n",
             "quorvel-table: -diff needs two library sizes\n" + kUsage},
    bad_case{{"-diff", "1", "2x"}, "a\t1\t2\n",
             "quorvel-table: -diff: \"2x\" is not a whole number\n" + kUsage}));

// Sizes that make the ratio invalid, and significances the interval mode
// refuses: before anything is computed.
INSTANTIATE_TEST_SUITE_P(Sizes, TableBadInput, ::testing::Values(
    bad_case{{}, "a\t0\t0\nb\t0\t0\n",
             "quorvel-table: library sizes n1 = 0, n2 = 0 (column totals): both are 0\n"},
    bad_case{{"-diff", "-1", "4"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = -1, n2 = 4 (from -diff): a size is negative\n"},
    bad_case{{"-sig", "0"}, "a\t1\t2\n",
             "quorvel-table: -sig 0: the significance must be a number greater than 0\n"},
    bad_case{{"-sig", "nan"}, "a\t1\t2\n",
             "quorvel-table: -sig nan: the significance must be a number greater than 0\n"},
    bad_case{{"-sig", "0.05", "-diff", "0", "5"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = 0, n2 = 5 (from -diff): library 1 is empty, so "
             "no count is significant at -sig 0.05\n"}));

}  // namespace
