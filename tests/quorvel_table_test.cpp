// quorvel-table end to end: its rows against quorvel run on the same
// counts, q-values worked by hand, the input format, and bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"
#include "table_usage.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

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

// The rows cut to their first n fields.
std::string first_columns(const std::string &out, size_t n) {
    std::string cut;
    for (const auto &row : rows_of(out)) {
        for (size_t f = 0; f < n && f < row.size(); f++) cut += (f ? "\t" : "") + row[f];
        cut += '\n';
    }
    return cut;
}

// The last line on standard error of a run without calls.
std::string summary(size_t items, size_t left_out) {
    return "quorvel-table: " + std::to_string(items) + (items == 1 ? " item" : " items") + "; " +
           std::to_string(left_out) +
           " left out of the correction (x = y = 0); no calls without -sig or -fdr\n";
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

std::string quorvel_value(const std::vector<std::string> &args, int line) {
    const process_result r = run_process(QUORVEL_BINARY, args);
    return r.status == 0 ? value_of(split(r.out, '\n')[line]) : "failed";
}

// With -classic every row agrees with quorvel run on the same counts:
// p_lower with its first line for y, p_upper with its second line for
// y - 1 (P(y' >= y) is 1 - P(y' <= y - 1)), the bounds with its interval
// result line; NA where quorvel fails. The call follows from the bounds.
// Without -classic the tails are the library's accurate ones: at these
// counts quorvel's errors are below the printed digits, so the rows are the
// same bytes wherever quorvel has numbers, and have numbers where it fails.
TEST_F(Table, RowsAgreeWithQuorvel) {
    const int counts[][2] = {{0, 0},       {5, 12},         {10, 2},          {100, 140},
                             {3, 1000},    {999, 0},        {40, 47},         {123456, 123000},
                             {2147483647, 0}, {0, 2147483647}, {1000000, 1000000}, {7, 7},
                             {0, 1},       {10, 22},        {10, 23}};
    struct sizes {
        const char *n1, *n2, *sig;
    } runs[] = {{"3", "7", "0.05"}, {"1", "1", "1e-6"}, {"1000", "1", "0.5"}};
    std::string input = "id\tx\ty\n";
    for (const auto &c : counts)
        input += "item" + std::to_string(c[0]) + "_" + std::to_string(c[1]) + "\t" +
                 std::to_string(c[0]) + "\t" + std::to_string(c[1]) + "\n";
    const std::string path = write("items.tsv", input);
    for (const sizes &s : runs) {
        const process_result r = table({"-classic", "-diff", s.n1, s.n2, "-sig", s.sig, path});
        const auto rows = rows_of(r.out);
        ASSERT_EQ(rows.size(), 1 + std::size(counts)) << r.err;
        EXPECT_EQ(r.status, 1) << "the x = y = 1000000 row does not converge";
        const process_result extended = table({"-diff", s.n1, s.n2, "-sig", s.sig, path});
        EXPECT_EQ(extended.status, 0) << extended.err;
        const auto extended_rows = rows_of(extended.out);
        ASSERT_EQ(extended_rows.size(), rows.size());
        for (size_t i = 0; i < rows.size(); i++)
            for (size_t f = 0; f < rows[i].size(); f++) {
                if (f == 6) continue;  // q-values: one more p-value counts in m
                if (f == 12) continue;  // log10_p: ten digits show the classic tails' last bits
                if (rows[i][f] != "NA") {
                    EXPECT_EQ(extended_rows[i][f], rows[i][f]) << "row " << i << " field " << f;
                } else if (f != 7 && f != 8) {  // a bound may have none
                    EXPECT_NE(extended_rows[i][f], "NA") << "row " << i << " field " << f;
                }
            }
        for (size_t i = 0; i < std::size(counts); i++) {
            const auto &row = rows[i + 1];
            ASSERT_EQ(row.size(), 13u);
            const int32_t yv = counts[i][1];
            const std::string x = std::to_string(counts[i][0]), y = std::to_string(yv);
            SCOPED_TRACE("x=" + x + " y=" + y + " -diff " + s.n1 + " " + s.n2 + " -sig " + s.sig);
            const std::string lower_tail =
                quorvel_value({"-xvalue", x, "-yvalue", y, "-diff", s.n1, s.n2}, 0);
            const std::string upper_tail =
                yv == 0 ? "1"
                        : quorvel_value({"-xvalue", x, "-yvalue", std::to_string(yv - 1), "-diff",
                                         s.n1, s.n2},
                                        1);
            if (lower_tail != "failed" && upper_tail != "failed") {
                EXPECT_EQ(row[3], lower_tail);
                EXPECT_EQ(row[4], upper_tail);
            } else {
                EXPECT_EQ(row[3] + row[4] + row[6], "NANANA");
            }
            const process_result bounds =
                run_process(QUORVEL_BINARY, {"-xvalue", x, "-sig", s.sig, "-diff", s.n1, s.n2});
            if (bounds.status == 0) {
                // "x lower--upper\n", lower "*" when there is none
                const std::string line = bounds.out.substr(bounds.out.find(' ') + 1);
                const size_t dash = line.find("--");
                const std::string lower = line.substr(0, dash);
                const std::string upper = line.substr(dash + 2, line.size() - dash - 3);
                EXPECT_EQ(row[7], lower == "*" ? "NA" : lower);
                EXPECT_EQ(row[8], upper);
                const bool down = lower != "*" && yv <= std::stoll(lower);
                const bool up = yv > std::stoll(upper);
                EXPECT_EQ(row[9], down ? "down" : up ? "up" : "none");
            } else if (bounds.err.find("no upper bound") != std::string::npos) {
                EXPECT_EQ(row[8], "NA");  // the lower bound is checked below
                EXPECT_EQ(row[9], row[7] != "NA" && yv <= std::stoll(row[7]) ? "down" : "none");
            } else {
                EXPECT_EQ(row[7] + row[8] + row[9], "NANANA");
            }
        }
    }
}

// -diff 1 1, where for x = 0 P(y' <= y) = 1 - 2^-(y+1) and P(y' >= y) =
// 2^-y, and for y = 0 P(y' <= 0) = 2^-(x+1). p_two_sided: a 1, b 2 * 2^-5
// = 0.0625, c 2 * 2^-6 = 0.03125, d 2 * 2^-3 = 0.25. a (x = y = 0) is left
// out: sorted with m = 3, c b d, m p / rank: 0.09375 0.09375 0.25.
// log2_fold_change: log2(y'/x') (b: log2(5/0.5) = log2 10 = 3.32193, d:
// log2 6 = 2.58496); log2_mean_cpm: (log2 x' + log2 y')/2 + log2 10^6 =
// 19.9315686 (a: -1 + 19.93157 = 18.9316, b: (-1 + log2 5)/2 + 19.93157 =
// 20.5925, d: (-1 + log2 3)/2 + 19.93157 = 20.224); log10_p: log10 of
// 1/16, 1/32 and 1/4.
TEST_F(Table, QValuesWorkedByHand) {
    const process_result r =
        table({"-diff", "1", "1"}, "a\t0\t0\nb\t0\t5\nc\t5\t0\nd\t0\t3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\t"
              "log2_mean_cpm\tlog10_p\n"
              "a\t0\t0\t0.5\t1\t1\tNA\t0\t18.9316\t0\n"
              "b\t0\t5\t0.984375\t0.03125\t0.0625\t0.09375\t3.32193\t20.5925\t-1.204119983\n"
              "c\t5\t0\t0.015625\t1\t0.03125\t0.09375\t-3.32193\t20.5925\t-1.505149978\n"
              "d\t0\t3\t0.9375\t0.125\t0.25\t0.25\t2.58496\t20.224\t-0.6020599913\n");
    EXPECT_EQ(r.err, "quorvel-table: standard input:1: taken as an item, not a header (-header "
                     "makes it one): a, 0, 0\n"
                     "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                     "quorvel-table: warning: -diff sizes 1 and 1 are below the column totals 5 "
                     "and 8 (sizes are whole counts, not millions)\n"
                     "quorvel-table: 4 items; 1 left out of the correction (x = y = 0); no calls "
                     "without -sig or -fdr\n");
}

// A q-value equal to the level is called: b and c above have q = 3/32 =
// 0.09375 exactly, and -fdr 0.09375 calls them (b up, its p_upper the
// smaller; c down), not d (0.25) nor a (left out).
TEST_F(Table, FdrCallsAQValueEqualToTheLevel) {
    const process_result r =
        table({"-diff", "1", "1", "-fdr", "0.09375"}, "a\t0\t0\nb\t0\t5\nc\t5\t0\nd\t0\t3\n");
    EXPECT_EQ(r.status, 0);
    std::string calls;
    for (const std::string &line : split(r.out, '\n')) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() > 7) calls += f[0] + " " + f[6] + " " + f[7] + "\n";
    }
    EXPECT_EQ(calls, "id q_value change\na NA none\nb 0.09375 up\nc 0.09375 down\nd 0.25 none\n");
    EXPECT_NE(r.err.find("calls by -fdr 0.09375: 1 up, 1 down\n"), std::string::npos) << r.err;
}

// -diff sizes below the column totals (5 and 8) draw a warning naming
// those below.
TEST_F(Table, DiffBelowTheTotals) {
    const std::string totals = " (sizes are whole counts, not millions)\n";
    const struct {
        const char *n1, *n2;
        std::string warning;
    } cases[] = {
        {"4", "7", "quorvel-table: warning: -diff sizes 4 and 7 are below the column totals 5 and 8" + totals},
        {"4", "1000", "quorvel-table: warning: -diff size n1 = 4 is below its column total 5" + totals},
        {"1000", "7", "quorvel-table: warning: -diff size n2 = 7 is below its column total 8" + totals},
        {"5", "8", ""},
    };
    for (const auto &c : cases) {
        const process_result r = table({"-no-header", "-diff", c.n1, c.n2}, "a\t2\t3\nb\t3\t5\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "quorvel-table: standard input:1: taken as an item (-no-header): a, 2, 3\n"
                         "quorvel-table: library sizes n1 = " + std::string(c.n1) + ", n2 = " + c.n2 +
                         " (from -diff)\n" + c.warning + summary(2, 0));
    }
}

// Comments before the header, blank lines, a header in each file (each
// reported, and so is a first line taken as an item), CRLF, no final
// newline, standard input as "-", and column totals over all files as the
// sizes. q-values: g3 (x = y = 0) left out, m = 2, p_two_sided g1 0.0625,
// g2 0.03125: 2 * 0.03125 / 1 and 2 * 0.0625 / 2.
TEST_F(Table, InputFormat) {
    const std::string a = write("a.tsv", "# counts\r\n\r\ngene\tlib1\tlib2\r\ng1\t0\t5\r\n  \n");
    // b's header names a's columns in the other order: read by its names
    const std::string b = write("b.tsv", "#\tx\ty\ngene\tlib2\tlib1\ng2\t0\t5");
    const process_result r = table({a, "-", b}, "g3\t0\t0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quorvel-table: " + a + ":3: taken as the header: gene, lib1, lib2\n"
                     "quorvel-table: standard input:1: taken as an item, not a header (-header "
                     "makes it one): g3, 0, 0\n"
                     "quorvel-table: " + b + ":2: taken as the header: gene, lib2, lib1\n"
                     "quorvel-table: " + b + ": library 1: column 3, lib1; library 2: column 2, lib2\n"
                     "quorvel-table: library sizes n1 = 5, n2 = 5 (column totals)\n" +
                     summary(3, 1));
    EXPECT_EQ(first_columns(r.out, 7),
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\n"
              "g1\t0\t5\t0.984375\t0.03125\t0.0625\t0.0625\n"
              "g3\t0\t0\t0.5\t1\t1\tNA\n"
              "g2\t5\t0\t0.015625\t1\t0.03125\t0.0625\n");
}

// -no-header reads the first line as an item: a header is then bad input,
// and a header-less file's first item counts.
TEST_F(Table, NoHeader) {
    const process_result items = table({"-no-header", "-diff", "1", "1"}, "a\t0\t0\nb\t0\t5\n");
    EXPECT_EQ(items.status, 0);
    EXPECT_EQ(rows_of(items.out).size(), 3u);
    EXPECT_EQ(items.err, "quorvel-table: standard input:1: taken as an item (-no-header): a, 0, 0\n"
                         "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                         "quorvel-table: warning: -diff size n2 = 1 is below its column "
                         "total 5 (sizes are whole counts, not millions)\n" +
                             summary(2, 1));
    const process_result header = table({"-no-header"}, "gene\tone\ttwo\na\t0\t5\n");
    EXPECT_EQ(header.status, 1);
    EXPECT_EQ(header.out, "");
    EXPECT_EQ(header.err, "quorvel-table: standard input:1: count \"one\" is not a whole number "
                          "from 0 to 2147483647\n");
    // -header takes a first line of numbers for the header it is.
    const process_result numeric = table({"-header"}, "gene\t1\t2\na\t3\t5\n");
    EXPECT_EQ(numeric.status, 0);
    EXPECT_EQ(rows_of(numeric.out).size(), 2u);
    EXPECT_EQ(numeric.err, "quorvel-table: standard input:1: taken as the header: gene, 1, 2\n"
                           "quorvel-table: library sizes n1 = 3, n2 = 5 (column totals)\n" +
                               summary(1, 0));
}

// Standard input is read from where it stands, like cat reads it: a line
// the shell consumed is not read again, and a second "-" reads what is
// left (here nothing).
TEST_F(Table, StandardInputFromItsPosition) {
    const std::string path = write("t.tsv", "skipped\t1\t1\na\t0\t5\nb\t5\t0\n");
    const std::string bin = QUORVEL_TABLE_BINARY;
    const process_result rest =
        run_process("/bin/sh", {"-c", "{ read -r first; exec " + bin + " -diff 1 1; } < " + path});
    const process_result twice =
        run_process("/bin/sh", {"-c", "{ read -r first; exec " + bin + " -diff 1 1 - -; } < " + path});
    const process_result tail = table({"-diff", "1", "1"}, "a\t0\t5\nb\t5\t0\n");
    EXPECT_EQ(tail.status, 0);
    EXPECT_EQ(rows_of(tail.out).size(), 3u);
    for (const process_result *r : {&rest, &twice}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->out, tail.out);
        EXPECT_EQ(r->err, tail.err);
    }
}

// With -sig: the interval of each x, and where y lies in it. x = 10 at 0.05
// has bounds 2 and 22: y = 22 itself is not significant (P(y' >= 22) =
// 0.0363 by expected_tails.py), 23 is. x = 0 has none below and 5 above. At
// -diff 100 1, x = 0 has the upper bound 0, and y = 0 is no change at all.
TEST_F(Table, IntervalColumns) {
    const process_result r =
        table({"-sig", "0.05", "-diff", "1", "1"},
              "a\t10\t2\nb\t10\t3\nc\t10\t22\nd\t10\t23\ne\t0\t0\nf\t0\t5\ng\t0\t6\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0][7] + " " + rows[0][8] + " " + rows[0][9], "lower upper change");
    const char *want[] = {"2 22 down", "2 22 none", "2 22 none", "2 22 up",
                          "NA 5 none", "NA 5 none", "NA 5 up"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(rows[i + 1][7] + " " + rows[i + 1][8] + " " + rows[i + 1][9], want[i]);
    const process_result big = table({"-diff", "100", "1", "-sig", "0.05"}, "a\t0\t0\n");
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(first_columns(big.out, 10),
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlower\tupper\tchange\n"
              "a\t0\t0\t0.990099\t1\t1\tNA\tNA\t0\tnone\n");
}

// No upper bound below 2^31: the lower bound and the "down" call stay, only
// upper is NA, with a notice; nothing failed, so the status is 0. The lower
// bound is checked by its definition: the lower tail there and at the next
// count, evaluated directly, lie on either side of the threshold.
TEST_F(Table, NoUpperBoundKeepsTheLowerBound) {
    const process_result r =
        table({"-diff", "1", "42800", "-sig", "0.05"}, "a\t50000\t2100000000\nb\t50000\t2130000000\n");
    EXPECT_EQ(r.status, 0);
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.err;
    const std::string lower = rows[1][7];
    EXPECT_EQ(rows[1][8] + " " + rows[1][9], "NA down");
    EXPECT_EQ(rows[2][7] + " " + rows[2][8] + " " + rows[2][9], lower + " NA none");
    const int32_t k = static_cast<int32_t>(std::stol(lower));
    const double p = library_ratio(1, 42800);
    EXPECT_LT(accurate_lower_tail(50000, k, p).value, 0.05 / 2.0);
    EXPECT_GE(accurate_lower_tail(50000, k + 1, p).value, 0.05 / 2.0);
    EXPECT_EQ(r.err, "quorvel-table: standard input:1: taken as an item, not a header (-header "
                     "makes it one): a, 50000, 2100000000\n"
                     "quorvel-table: library sizes n1 = 1, n2 = 42800 (from -diff)\n"
                     "quorvel-table: warning: -diff sizes 1 and 42800 are below the column "
                     "totals 100000 and 4230000000 (sizes are whole counts, not millions)\n"
                     "quorvel-table: standard input:1: no upper bound up to 2147483647 for "
                     "x = 50000; its upper bound is NA\n"
                     "quorvel-table: standard input:2: no upper bound up to 2147483647 for "
                     "x = 50000; its upper bound is NA\n"
                     "quorvel-table: 2 items; 0 left out of the correction (x = y = 0); calls "
                     "by -sig 0.05: 0 up, 1 down\n");
}

// The examples of the README and the man page, byte for byte, standard
// error included. Every number comes from tests/tools/expected_tails.py
// (exact binomial sums and Benjamini-Hochberg in rational arithmetic):
//   expected_tails.py table 115 154 0.05 and expected_tails.py table 1 1 0.05
TEST_F(Table, DocumentedExamples) {
    const std::string path = write("counts.tsv",
                                   "# counts per gene\nid\tlib1\tlib2\ngeneA\t5\t12\n"
                                   "geneB\t10\t2\ngeneC\t0\t0\ngeneD\t100\t140\n");
    const process_result readme = table({"-sig", "0.05", path});
    EXPECT_EQ(readme.status, 0);
    EXPECT_EQ(readme.err, "quorvel-table: " + path + ":2: taken as the header: id, lib1, lib2\n"
                          "quorvel-table: library sizes n1 = 115, n2 = 154 (column totals)\n"
                          "quorvel-table: 4 items; 1 left out of the correction (x = y = 0); "
                          "calls by -sig 0.05: 0 up, 1 down\n");
    EXPECT_EQ(readme.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlower\tupper\tchange\t"
              "log2_fold_change\tlog2_mean_cpm\tlog10_p\n"
              "geneA\t5\t12\t0.852484\t0.194337\t0.388675\t0.583012\t0\t18\tnone\t0.841738\t"
              "15.8289\t-0.4104137044\n"
              "geneB\t10\t2\t0.0025219\t0.999364\t0.00504381\t0.0151314\t4\t28\tdown\t"
              "-2.74322\t15.0364\t-2.297241305\n"
              "geneC\t0\t0\t0.427509\t1\t0.855019\tNA\tNA\t6\tnone\t-0.421296\t11.8754\t"
              "-0.06802444398\n"
              "geneD\t100\t140\t0.627967\t0.393087\t0.786174\t0.786174\t101\t172\tnone\t"
              "0.0641303\t19.762\t-0.1044812832\n");
    const process_result man =
        table({"-diff", "1", "1", "-sig", "0.05"}, "id\tx\ty\nA\t5\t12\nB\t10\t2\n");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "quorvel-table: standard input:1: taken as the header: id, x, y\n"
                       "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                       "quorvel-table: warning: -diff sizes 1 and 1 are below the column totals "
                       "15 and 14 (sizes are whole counts, not millions)\n"
                       "quorvel-table: 2 items; 0 left out of the correction (x = y = 0); calls "
                       "by -sig 0.05: 0 up, 1 down\n");
    EXPECT_EQ(man.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlower\tupper\tchange\t"
              "log2_fold_change\tlog2_mean_cpm\tlog10_p\n"
              "A\t5\t12\t0.951874\t0.0717316\t0.143463\t0.143463\t0\t14\tnone\t1.26303\t"
              "22.885\t-0.8432596838\n"
              "B\t10\t2\t0.0112305\t0.996826\t0.0224609\t0.0449219\t2\t22\tdown\t-2.32193\t"
              "22.0925\t-1.648572121\n");
}

// With -classic, items whose continued fraction does not converge, in the
// tails or in the interval scan of their x: NA, a warning naming the line,
// the other rows still written, status 1.
TEST_F(Table, NonConvergenceGivesNA) {
    const std::string path = write("big.tsv", "id\tx\ty\nok\t5\t12\nbig\t1000000\t1000000\n");
    const process_result r = table({"-classic", "-diff", "1", "1", path});
    EXPECT_EQ(r.status, 1);
    // The log ratios need no tails: log2(1) and 2 log2(10^6) = 39.8631.
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\t"
              "log2_mean_cpm\tlog10_p\n"
              "ok\t5\t12\t0.951874\t0.0717316\t0.143463\t0.143463\t1.26303\t22.885\t"
              "-0.8432596838\n"
              "big\t1000000\t1000000\tNA\tNA\tNA\tNA\t0\t39.8631\tNA\n");
    EXPECT_EQ(r.err, "quorvel-table: " + path + ":1: taken as the header: id, x, y\n"
                     "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                     "quorvel-table: warning: -diff sizes 1 and 1 are below the column totals "
                     "1000005 and 1000012 (sizes are whole counts, not millions)\n"
                     "quorvel-table: " + path +
                         ":3: the continued fraction does not converge for x = 1000000, "
                         "y = 1000000; its probabilities are NA\n" +
                     summary(2, 0));
    // quorvel fails in the interval scan of x = 200000 at 1:10 as well
    const process_result scan =
        table({"-classic", "-diff", "1", "10", "-sig", "0.05"}, "a\t200000\t2000000\nb\t10\t2\n");
    EXPECT_EQ(scan.status, 1);
    const auto rows = rows_of(scan.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][7] + rows[1][8] + rows[1][9], "NANANA");
    EXPECT_NE(rows[1][3], "NA");
    EXPECT_NE(rows[2][8], "NA");
    EXPECT_EQ(scan.err, "quorvel-table: standard input:1: taken as an item, not a header (-header "
                        "makes it one): a, 200000, 2000000\n"
                        "quorvel-table: library sizes n1 = 1, n2 = 10 (from -diff)\n"
                        "quorvel-table: warning: -diff sizes 1 and 10 are below the column "
                        "totals 200010 and 2000002 (sizes are whole counts, not millions)\n"
                        "quorvel-table: standard input:1: the continued fraction does not "
                        "converge in the interval scan for x = 200000; its bounds are NA\n"
                        "quorvel-table: 2 items; 0 left out of the correction (x = y = 0); "
                        "calls by -sig 0.05: 0 up, 1 down\n");
}

// A table that does not reach standard output is a failure, with one
// message, after any warnings.
TEST_F(Table, WriteFailure) {
    const std::string bin = QUORVEL_TABLE_BINARY;
    const std::string path = write("t.tsv", "a\t5\t12\nb\t1000000\t1000000\n");
    const process_result r =
        run_process("/bin/sh", {"-c", "exec " + bin + " -classic -diff 1 1 " + path + " > /dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel-table: " + path + ":1: taken as an item, not a header (-header "
                     "makes it one): a, 5, 12\n"
                     "quorvel-table: library sizes n1 = 1, n2 = 1 (from -diff)\n"
                     "quorvel-table: warning: -diff sizes 1 and 1 are below the column totals "
                     "1000005 and 1000012 (sizes are whole counts, not millions)\n"
                     "quorvel-table: " + path +
                         ":2: the continued fraction does not converge for x = 1000000, "
                         "y = 1000000; its probabilities are NA\n"
                         "quorvel-table: cannot write the table: No space left on device\n");
    const process_result ok =
        run_process("/bin/sh", {"-c", "printf 'a\\t1\\t2\\n' | exec " + bin + " > /dev/full"});
    EXPECT_EQ(ok.status, 1);
    EXPECT_EQ(ok.err, "quorvel-table: standard input:1: taken as an item, not a header (-header "
                      "makes it one): a, 1, 2\n"
                      "quorvel-table: library sizes n1 = 1, n2 = 2 (column totals)\n"
                      "quorvel-table: cannot write the table: No space left on device\n");
}

// -fdr: calls by q-value. At -diff 1 1 the p-values are powers of 2 (see
// QValuesWorkedByHand): a 1/16 (p_upper the smaller: up), b 1/32 (down), c
// 1/4, e 1 (P(y' >= 1 | 0) = 1/2, doubled), d x = y = 0 left out. m = 4,
// sorted b a c e: m p / rank 0.125 0.125 0.333333 1. At -fdr 0.2 a is up and
// b down; at 0.1 nothing. With -sig as well, -sig gives the bounds (x = 0:
// none below, 5 above, so a's y = 5 is inside them) and -fdr the calls.
// -min-count 4 leaves c, d and e out: m = 2, b 2/32 and a 2/16/2.
TEST_F(Table, FdrCallsAndMinCount) {
    const std::string input = "a\t0\t5\nb\t5\t0\nc\t0\t3\nd\t0\t0\ne\t0\t1\n";
    const process_result r = table({"-diff", "1", "1", "-fdr", "0.2"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_columns(r.out, 8),
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tchange\n"
              "a\t0\t5\t0.984375\t0.03125\t0.0625\t0.125\tup\n"
              "b\t5\t0\t0.015625\t1\t0.03125\t0.125\tdown\n"
              "c\t0\t3\t0.9375\t0.125\t0.25\t0.333333\tnone\n"
              "d\t0\t0\t0.5\t1\t1\tNA\tnone\n"
              "e\t0\t1\t0.75\t0.5\t1\t1\tnone\n");
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
              "quorvel-table: 5 items; 1 left out of the correction (x = y = 0); calls by "
              "-fdr 0.2: 1 up, 1 down\n");
    const process_result strict = table({"-diff", "1", "1", "-fdr", "0.1"}, input);
    for (const auto &row : rows_of(strict.out)) EXPECT_TRUE(row[7] == "none" || row[7] == "change");
    const process_result both = table({"-diff", "1", "1", "-sig", "0.05", "-fdr", "0.2"}, input);
    const auto rows = rows_of(both.out);
    ASSERT_EQ(rows.size(), 6u) << both.err;
    EXPECT_EQ(rows[1][7] + " " + rows[1][8] + " " + rows[1][9], "NA 5 up");
    EXPECT_EQ(rows[2][9], "down");
    const process_result few = table({"-diff", "1", "1", "-min-count", "4"}, input);
    EXPECT_EQ(first_columns(few.out, 7),
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\n"
              "a\t0\t5\t0.984375\t0.03125\t0.0625\t0.0625\n"
              "b\t5\t0\t0.015625\t1\t0.03125\t0.0625\n"
              "c\t0\t3\t0.9375\t0.125\t0.25\tNA\n"
              "d\t0\t0\t0.5\t1\t1\tNA\n"
              "e\t0\t1\t0.75\t0.5\t1\tNA\n");
    EXPECT_EQ(few.err.substr(few.err.rfind('\n', few.err.size() - 2) + 1),
              "quorvel-table: 5 items; 3 left out of the correction (x + y < 4); no calls "
              "without -sig or -fdr\n");
    // -min-count 1 leaves out what the default does, and says it so
    const process_result one = table({"-diff", "1", "1", "-min-count", "1"}, input);
    EXPECT_EQ(one.err.substr(one.err.rfind('\n', one.err.size() - 2) + 1),
              "quorvel-table: 5 items; 1 left out of the correction (x = y = 0); no calls "
              "without -sig or -fdr\n");
}

// log10_p where p_two_sided is far below the double range: from the
// tails' logarithms, to 10 digits, whether the tails were worked out in
// full (down to about 1e-320) or known to be 0 at once (the smallest), and
// with -classic too (whose tails converge here). The references: log10 of min(1, 2 min(P(y' <= y), P(y' >= y))) as exact
// binomial sums in mpmath at 50 digits (x = 0 at 1:1: 2^(1-y); y = 0: 2^-x).
TEST_F(Table, Log10PBelowTheDoubleRange) {
    const struct {
        const char *x, *y, *n1, *n2, *p_two_sided, *log10_p;
    } cases[] = {
        {"0", "1000", "1", "1", "1.86653e-301", "-300.7289657"},  // a normal number
        {"0", "1063", "1", "1", "2.02369e-320", "-319.6938554"},
        {"1080", "1", "1", "1", "3.95253e-323", "-322.3787969"},
        {"1100", "3", "1", "1", "0", "-323.6853275"},
        {"0", "5000", "1", "1", "0", "-1504.848948"},
        {"50000", "0", "1", "1", "0", "-15051.49978"},
        {"10", "100000", "1", "1", "0", "-30062.26832"},
        {"3000", "100", "1", "1", "0", "-742.6988881"},
        {"100", "20000", "3", "7", "0", "-2877.778477"},
    };
    for (const bool classic : {false, true})
        for (const auto &c : cases) {
            std::vector<std::string> args = {"-diff", c.n1, c.n2};
            if (classic) args.push_back("-classic");
            const process_result r = table(args, std::string("a\t") + c.x + "\t" + c.y + "\n");
            const auto rows = rows_of(r.out);
            ASSERT_EQ(rows.size(), 2u) << r.err;
            EXPECT_EQ(rows[1][5] + " " + rows[1][9], std::string(c.p_two_sided) + " " + c.log10_p)
                << (classic ? "-classic " : "") << c.x << " " << c.y;
        }
}

// -o FILE: the table goes to FILE only once the run has succeeded; a run
// that fails leaves an existing FILE as it was, and no temporary beside it.
TEST_F(Table, OutputFile) {
    const std::string out = dir_ + "/out.tsv";
    const process_result ok = table({"-diff", "1", "1", "-o", out}, "a\t0\t5\n");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    const process_result direct = table({"-diff", "1", "1"}, "a\t0\t5\n");
    std::ifstream in(out, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, direct.out);
    EXPECT_EQ(ok.err, direct.err);
    write("out.tsv", "kept\n");
    const process_result bad = table({"-o", out}, "a\t0\tfive\n");
    EXPECT_EQ(bad.status, 1);
    const process_result listing = run_process("/bin/ls", {"-A", dir_});
    EXPECT_EQ(listing.out, "out.tsv\n");
    std::ifstream again(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              "kept\n");
    const std::string input = write("in.tsv", "a\t0\t5\n");
    const process_result onto_input = table({"-o", input, input});
    EXPECT_EQ(onto_input.err, "quorvel-table: -o " + input + ": it is an input file (" + input +
                                  "), which the table would replace\n");
    EXPECT_EQ(onto_input.status, 1);
    const process_result nowhere = table({"-o", dir_ + "/no/such/dir/t.tsv"}, "a\t0\t5\n");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "quorvel-table: -o " + dir_ + "/no/such/dir/t.tsv: cannot write: No such "
                           "file or directory\n");
}

TEST_F(Table, Version) {
    const process_result r = table({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("quorvel-table ") + QUORVEL_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// Standard input at a terminal, with no FILE: a hint on standard error
// before the table is read (the terminal here a pseudo-terminal whose
// Ctrl-D ends the input).
TEST_F(Table, HintAtATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    const std::string bin = QUORVEL_TABLE_BINARY;
    const std::string errors = dir_ + "/err.txt";
    // The shell's standard input is the terminal; its standard error a file.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR);
        dup2(slave, 0);
        execl("/bin/sh", "sh", "-c", (bin + " 2> " + errors + " > /dev/null").c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(300000);
    ASSERT_EQ(::write(master, "a\t1\t2\n\x04", 7), 7);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    std::ifstream in(errors);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err.rfind("quorvel-table: reading the table from the terminal (end it with Ctrl-D); "
                        "quorvel-table -h for help\n",
                        0),
              0u)
        << err;
    // A FILE, or standard input that is not a terminal: no hint.
    const process_result piped = table({"-diff", "1", "1"}, "a\t1\t2\n");
    EXPECT_EQ(piped.err.find("terminal"), std::string::npos);
}

TEST_F(Table, Help) {
    for (const char *flag : {"-h", "--help"}) {
        const process_result r = table({"-sig", "0.05", flag, "/nonexistent"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: quorvel-table ", 0), 0u) << r.out;
        for (const char *word : {"-no-header", "-threads", "p_upper", "P(y' >= y | x)", "change"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        for (size_t at = 0, eol; (eol = r.out.find('\n', at)) != std::string::npos; at = eol + 1)
            EXPECT_LE(eol - at, 80u) << r.out.substr(at, eol - at);
    }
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

// Under an address-space limit threads cannot be started and memory runs
// out (each thread's stack and malloc arena is reserved address space): the
// run gives the same table or says what ran out, with status 1 and nothing
// on standard output, never an abort. Skipped where the limit stops the
// program itself (the sanitizers reserve more address space than it allows).
TEST_F(Table, LimitsGiveTheTableOrAMessage) {
    std::string input = "id\tx\ty\n";
    for (int i = 0; i < 120000; i++)
        input += "item" + std::to_string(i) + "\t" + std::to_string(i % 311) + "\t" + std::to_string(i % 97) + "\n";
    const std::string file = write("t.tsv", input);
    const process_result one = table({"-threads", "1", "-sig", "0.05", file});
    EXPECT_EQ(one.status, 0);
    for (const char *limit : {"120000", "400000", "2000000"}) {
        const std::string limited = "ulimit -v " + std::string(limit) + "; exec " + QUORVEL_TABLE_BINARY;
        if (run_process("/bin/sh", {"-c", limited + " -h"}).status != 0)
            GTEST_SKIP() << "this build cannot run under an address-space limit";
        const process_result many =
            run_process("/bin/sh", {"-c", limited + " -threads 1024 -sig 0.05 " + file});
        if (many.status == 0) {
            EXPECT_TRUE(many.out == one.out) << limit;
            EXPECT_EQ(many.err, one.err) << limit;
        } else {
            EXPECT_EQ(many.status, 1) << limit << ": " << many.err;
            EXPECT_EQ(many.out, "") << limit;
            EXPECT_NE(many.err.find("out of memory"), std::string::npos) << limit << ": " << many.err;
        }
    }
}

// A header's notice shows its first 200 bytes.
TEST_F(Table, LongHeaderNoticeIsCut) {
    const std::string name(300, 'n');
    const process_result r = table({"-diff", "10", "10"}, "id\t" + name + "\tb\ng\t1\t2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "quorvel-table: standard input:1: taken as the header: id, " + name.substr(0, 196) +
                         "...\nquorvel-table: library sizes n1 = 10, n2 = 10 (from -diff)\n" +
                         summary(1, 0));
}

struct bad_case {
    const char *name;
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string err;
};

class TableBadInput : public ::testing::TestWithParam<bad_case> {};

// Names the case in test listings (and so in CTest's test names).
void PrintTo(const bad_case &c, std::ostream *os) { *os << c.name; }

// Bad input: one message, nothing on standard output, status 1.
TEST_P(TableBadInput, IsNamedAndNothingIsWritten) {
    const bad_case &c = GetParam();
    const process_result r = run_process(QUORVEL_TABLE_BINARY, c.args, 60, c.input);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
}


INSTANTIATE_TEST_SUITE_P(Lines, TableBadInput, ::testing::Values(
    bad_case{"TwoFields", {}, "a\t1\t2\nb\t3\n",
             "quorvel-table: standard input:2: expected 3 tab-separated fields, found 2\n"},
    bad_case{"FourFields", {}, "a\t1\t2\t4\n",
             "quorvel-table: standard input:1: tab-separated lines of 4 fields: choose the two "
             "libraries with -columns A,B\n"},
    bad_case{"FourFieldsLater", {}, "a\t1\t2\nb\t1\t2\t4\n",
             "quorvel-table: standard input:2: expected 3 tab-separated fields, found 4\n"},
    bad_case{"NegativeCount", {}, "h\tx\ty\nb\t-3\t2\n",
             "quorvel-table: standard input:2: count \"-3\" in column \"x\" is not a whole number "
             "from 0 to 2147483647\n"},
    bad_case{"FractionalCount", {}, "b\t3\t2.5\n",
             "quorvel-table: standard input:1: count \"2.5\" is not a whole number; -round rounds "
             "counts to the nearest\n"},
    bad_case{"CountAboveRange", {}, "b\t2147483648\t1\n",
             "quorvel-table: standard input:1: count \"2147483648\" is not a whole number from 0 "
             "to 2147483647\n"},
    bad_case{"HeaderAfterItems", {}, "a\t1\t2\nb\tx\ty\n",
             "quorvel-table: standard input:2: count \"x\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{"WordAsCount", {}, "b\t5\tabc\n",
             "quorvel-table: standard input:1: count \"abc\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{"CommasOnStandardInput", {}, "id,a,b\ng,1,2\n",
             "quorvel-table: standard input:1: expected 3 tab-separated fields, found 1; the line "
             "looks comma-separated: -csv reads it\n"},
    bad_case{"EmptyCount", {}, "b\t\t1\n",
             "quorvel-table: standard input:1: count \"\" is not a whole number from 0 to "
             "2147483647\n"},
    bad_case{"MissingFile", {"/nonexistent/counts.tsv"}, "",
             "quorvel-table: /nonexistent/counts.tsv: cannot open: No such file or "
             "directory\n"}));

INSTANTIATE_TEST_SUITE_P(Options, TableBadInput, ::testing::Values(
    bad_case{"ZeroThreads", {"-threads", "0"}, "a\t1\t2\n",
             "quorvel-table: -threads: \"0\" is not a whole number from 1 to 1024\n" + kTableUsage},
    bad_case{"ThreeColumns", {"-columns", "a,b,c"}, "a\t1\t2\n",
             "quorvel-table: -columns: \"a,b,c\" is not two columns, as A,B (or A1+A2,B1+B2)\n" +
                 kTableUsage},
    // "a+" may be a column's whole name (CD4+): looked for in the header
    bad_case{"EmptySummand", {"-columns", "a+,b"}, "a\t1\t2\n",
             "quorvel-table: standard input:1: no column named \"a+\" in the header (a, 1, 2)\n"},
    bad_case{"OpenQuote", {"-columns", "\"a,b"}, "a\t1\t2\n",
             "quorvel-table: -columns: the quote in \"\"a,b\" is not closed (a name holding a comma "
             "or a plus is written in double quotes: '\"WT+dox\",KO')\n" + kTableUsage},
    bad_case{"HeaderAndNoHeader", {"-header", "-no-header"}, "a\t1\t2\n",
             "quorvel-table: -header and -no-header: choose one of the two\n" + kTableUsage},
    bad_case{"CsvAndSemicolons", {"-csv", "-sep", ";"}, "a\t1\t2\n",
             "quorvel-table: -csv and -sep: choose one of the two\n" + kTableUsage},
    bad_case{"SeparatorOfTwoCharacters", {"-sep", "ab"}, "a\t1\t2\n",
             "quorvel-table: -sep: \"ab\" is not one character (or the word tab)\n" + kTableUsage},
    bad_case{"KeepWithAnEmptyName", {"-keep", "a,,b"}, "a\t1\t2\n",
             "quorvel-table: -keep: \"a,,b\" is not a list of columns, as C1,C2\n" + kTableUsage},
    bad_case{"KeepWithJoin", {"-join", "a", "b", "-keep", "x"}, "",
             "quorvel-table: -keep: -join reads an identifier and a count a file\n" + kTableUsage},
    bad_case{"ThreeColumnsWithJoin", {"-join", "a", "b", "-columns", "4,4,4"}, "",
             "quorvel-table: -columns: \"4,4,4\" is not the count column of the -join files, as C "
             "(one for both) or C1,C2 (one each)\n" + kTableUsage},
    bad_case{"StripVersionWithoutJoin", {"-strip-version"}, "a\t1\t2\n",
             "quorvel-table: -strip-version applies to -join only\n" + kTableUsage},
    bad_case{"OneColumnWithoutJoin", {"-columns", "4"}, "a\t1\t2\n",
             "quorvel-table: -columns: \"4\" is not two columns, as A,B (or A1+A2,B1+B2)\n" +
                 kTableUsage},
    bad_case{"TooManyThreads", {"-threads", "1025"}, "a\t1\t2\n",
             "quorvel-table: -threads: \"1025\" is not a whole number from 1 to 1024\n" + kTableUsage},
    bad_case{"UnknownOption", {"-foo"}, "a\t1\t2\n", "quorvel-table: unknown option \"-foo\"\n" + kTableUsage},
    bad_case{"SigNotANumber", {"-sig", "abc"}, "a\t1\t2\n",
             "quorvel-table: -sig: \"abc\" is not a number\n" + kTableUsage},
    bad_case{"DiffOneValue", {"-diff", "1"}, "a\t1\t2\n",
             "quorvel-table: -diff needs two library sizes\n" + kTableUsage},
    bad_case{"DiffNotWhole", {"-diff", "1", "2x"}, "a\t1\t2\n",
             "quorvel-table: -diff: \"2x\" is not a whole number\n" + kTableUsage},
    bad_case{"FdrOne", {"-fdr", "1"}, "a\t1\t2\n",
             "quorvel-table: -fdr: \"1\" is not a number greater than 0 and less than 1\n" + kTableUsage},
    bad_case{"FdrWord", {"-fdr", "0.1x"}, "a\t1\t2\n",
             "quorvel-table: -fdr: \"0.1x\" is not a number greater than 0 and less than 1\n" +
                 kTableUsage},
    bad_case{"NormUnknown", {"-norm", "deseq"}, "a\t1\t2\n",
             "quorvel-table: -norm: \"deseq\" is not total, upper-quartile or tmm\n" + kTableUsage},
    bad_case{"MinCountNegative", {"-min-count", "-1"}, "a\t1\t2\n",
             "quorvel-table: -min-count: \"-1\" is not a whole number of 0 or more\n" + kTableUsage},
    bad_case{"OutputMissing", {"-o"}, "a\t1\t2\n", "quorvel-table: -o needs a file name\n" + kTableUsage},
    // x over the items counted at all: 1 0 0 0 0, its 75th percentile 0
    bad_case{"UpperQuartileZero", {"-norm", "upper-quartile"},
             "a\t1\t0\nb\t0\t0\nc\t0\t1\nd\t0\t1\ne\t0\t1\nf\t0\t1\n",
             "quorvel-table: library sizes n1 = 1, n2 = 4 (column totals): the upper quartile of "
             "a library's counts is 0\n"},

    bad_case{"PlotSizeOneValue", {"-plot", "p.png", "-plot-size", "7"}, "a\t1\t2\n",
             "quorvel-table: -plot-size: \"7\" is not a width and a height in inches from 2 to "
             "50, as 7,4.5\n" + kTableUsage},
    bad_case{"PlotSizeTooSmall", {"-plot", "p.png", "-plot-size", "1.5,4"}, "a\t1\t2\n",
             "quorvel-table: -plot-size: \"1.5,4\" is not a width and a height in inches from 2 "
             "to 50, as 7,4.5\n" + kTableUsage},
    bad_case{"PlotLabelNegative", {"-plot", "p.png", "-plot-label", "-3"}, "a\t1\t2\n",
             "quorvel-table: -plot-label: \"-3\" is not a whole number from 0 to 1000\n" + kTableUsage},
    // A sign is not part of a whole number here, as in the single-item program.
    bad_case{"DiffPlusSign", {"-diff", "+5", "4"}, "a\t1\t2\n",
             "quorvel-table: -diff: \"+5\" is not a whole number\n" + kTableUsage},
    bad_case{"PlotSizeTooTall", {"-plot", "p.png", "-plot-size", "7,60"}, "a\t1\t2\n",
             "quorvel-table: -plot-size: \"7,60\" is not a width and a height in inches from 2 "
             "to 50, as 7,4.5\n" + kTableUsage},
    bad_case{"PlotSizeTooWide", {"-plot", "p.png", "-plot-size", "50.5,4"}, "a\t1\t2\n",
             "quorvel-table: -plot-size: \"50.5,4\" is not a width and a height in inches from 2 "
             "to 50, as 7,4.5\n" + kTableUsage},
    // A quote cannot separate fields: it quotes them.
    bad_case{"SeparatorQuote", {"-sep", "\""}, "a\t1\t2\n",
             "quorvel-table: -sep: \"\"\" is not one character (or the word tab)\n" + kTableUsage},
    // Two conflicts: the header's is named, whatever the order on the line.
    bad_case{"TwoConflictsHeaderFirst", {"-csv", "-sep", ";", "-header", "-no-header"}, "a\t1\t2\n",
             "quorvel-table: -header and -no-header: choose one of the two\n" + kTableUsage},
    bad_case{"PlotTitleWithoutPlot", {"-plot-title", "T"}, "a\t1\t2\n",
             "quorvel-table: -plot-size, -plot-title and -plot-label apply to -plot and -volcano "
             "only\n" + kTableUsage},
    bad_case{"VolcanoFormat", {"-volcano", "v.jpg"}, "a\t1\t2\n",
             "quorvel-table: -volcano v.jpg: the plot's format follows the file's name: .png, "
             ".svg or .pdf\n"}));

// Sizes that make the ratio invalid, and significances the interval mode
// refuses: before anything is computed.
INSTANTIATE_TEST_SUITE_P(Sizes, TableBadInput, ::testing::Values(
    bad_case{"BothZero", {}, "a\t0\t0\nb\t0\t0\n",
             "quorvel-table: library sizes n1 = 0, n2 = 0 (column totals): library 1 is empty\n"},
    bad_case{"NegativeSize", {"-diff", "-1", "4"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = -1, n2 = 4 (from -diff): a size is negative\n"},
    // both below 0: refused, not taken for the column totals as the library would
    bad_case{"BothSizesNegative", {"-diff", "-5", "-5"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = -5, n2 = -5 (from -diff): a size is negative\n"},
    bad_case{"SumOverflows", {"-diff", "9223372036854775807", "1"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = 9223372036854775807, n2 = 1 (from -diff): their "
             "sum is too large\n"},
    bad_case{"EmptyLibraryOne", {"-diff", "0", "5"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = 0, n2 = 5 (from -diff): library 1 is empty\n"},
    bad_case{"EmptyLibraryTwo", {}, "a\t1\t0\nb\t7\t0\n",
             "quorvel-table: library sizes n1 = 8, n2 = 0 (column totals): library 2 is empty\n"},
    bad_case{"EmptyLibraryWithSig", {"-sig", "0.05", "-diff", "4", "0"}, "a\t1\t2\n",
             "quorvel-table: library sizes n1 = 4, n2 = 0 (from -diff): library 2 is empty\n"}));

// Significances outside (0, 1), and one whose half is 0.
INSTANTIATE_TEST_SUITE_P(Significance, TableBadInput, ::testing::Values(
    bad_case{"Zero", {"-sig", "0"}, "a\t1\t2\n",
             "quorvel-table: -sig 0: the significance must be a number greater than 0 and less "
             "than 1\n"},
    bad_case{"NaN", {"-sig", "nan"}, "a\t1\t2\n",
             "quorvel-table: -sig nan: the significance must be a number greater than 0 and "
             "less than 1\n"},
    bad_case{"One", {"-sig", "1"}, "a\t1\t2\n",
             "quorvel-table: -sig 1: the significance must be a number greater than 0 and less "
             "than 1\n"},
    bad_case{"AboveOne", {"-sig", "1.5"}, "a\t1\t2\n",
             "quorvel-table: -sig 1.5: the significance must be a number greater than 0 and "
             "less than 1\n"},
    bad_case{"HalfIsZero", {"-sig", "4.9e-324"}, "a\t1\t2\n",
             "quorvel-table: -sig 4.9e-324: the significance is too small: half of it is 0\n"}));

// Inputs without a single item.
INSTANTIATE_TEST_SUITE_P(NoItems, TableBadInput, ::testing::Values(
    bad_case{"EmptyInput", {}, "", "quorvel-table: no items in standard input\n"},
    bad_case{"OnlyHeaderAndComments", {"-", "-"}, "# nothing\nid\tx\ty\n\n",
             "quorvel-table: no items in standard input, standard input\n"}));

// Input that is not a table, or looks like one only at first sight: -join's
// first line is a header only when its count is not a number at all; blanks
// after a first line's counts do not make it a header; a CR inside an
// identifier would reach the output; streams that are not text are refused
// at their first bad line, before they are held whole.
const std::string kHtseq = QUORVEL_TEST_DATA "/formats/htseq_ctrl.txt";
const std::string kNotCount = "\" is not a whole number from 0 to 2147483647\n";
INSTANTIATE_TEST_SUITE_P(Hostile, TableBadInput, ::testing::Values(
    bad_case{"JoinFirstCountAboveRange", {"-join", "-", kHtseq, "-join-missing", "zero"},
             "geneA\t2147483648\n", "quorvel-table: standard input:1: count \"2147483648" + kNotCount},
    bad_case{"JoinFirstCountNegative", {"-join", "-", kHtseq, "-join-missing", "zero"},
             "geneA\t-5\n", "quorvel-table: standard input:1: count \"-5" + kNotCount},
    bad_case{"JoinFirstCountFraction", {"-join", "-", kHtseq}, "geneA\t12.5\ngeneB\t1\n",
             "quorvel-table: standard input:1: count \"12.5\" is not a whole number; -round rounds "
             "counts to the nearest\n"},
    bad_case{"JoinFirstCountExponent", {"-join", kHtseq, "-"}, "geneA\t1e-3\n",
             "quorvel-table: standard input:1: count \"1e-3\" is not a whole number; -round rounds "
             "counts to the nearest\n"},
    bad_case{"JoinFirstCountBlank", {"-join", "-", kHtseq, "-join-missing", "zero"},
             "geneA\t5 \n", "quorvel-table: standard input:1: count \"5 " + kNotCount},
    bad_case{"FirstLineTrailingBlanks", {}, "g1\t5 \t7 \ng2\t1\t2\n",
             "quorvel-table: standard input:1: count \"5 " + kNotCount},
    bad_case{"CrInIdentifier", {}, "g1\t1\t2\ng\r2\t3\t4\n",
             "quorvel-table: standard input:2: identifier \"g\\r2\" holds a carriage return (CR), "
             "which the output cannot carry\n"},
    bad_case{"CrInJoinIdentifier", {"-join", "-", kHtseq, "-join-missing", "zero"},
             "geneA\t5\ngene\rB\t5\n",
             "quorvel-table: standard input:2: identifier \"gene\\rB\" holds a carriage return "
             "(CR), which the output cannot carry\n"},
    bad_case{"DevZero", {"/dev/zero"}, "", "quorvel-table: /dev/zero:1: a NUL byte in the line\n"},
    bad_case{"NulInAComment", {}, "# a\nb\t1\t2\n#" + std::string(1, '\0') + "\n",
             "quorvel-table: standard input:3: a NUL byte in the line\n"},
    bad_case{"EndlessLine", {}, "a\t1\t2\n" + std::string((16 << 20) + 1, 'x'),
             "quorvel-table: standard input:2: a line longer than 16 MiB (16777216 bytes)\n"}));

}  // namespace

namespace {

// -keep copies a column once, beside the identifier and the counts: the
// identifier, a library's column, a column kept twice, or one whose header
// name is one of the table's own would repeat a name in the header.
TEST_F(Table, KeepRefusesColumnsWrittenAlready) {
    const std::string in = write("k.tsv", "gene\tid\tx\ty\tname\ng1\tz\t1\t2\tn\n");
    const struct {
        const char *keep, *message;
    } cases[] = {
        {"gene", "-keep gene: column 1 is the identifier column, written first already"},
        {"1", "-keep 1: column 1 is the identifier column, written first already"},
        {"x", "-keep x: column 3 is library 1's column, written as x already"},
        {"name,y", "-keep y: column 4 is library 2's column, written as y already"},
        {"name,5", "-keep 5: column 5 is kept once already"},
        {"id", "-keep id: its name \"id\" is one of the table's own columns"},
    };
    for (const auto &c : cases) {
        const process_result r = table({"-columns", "x,y", "-keep", c.keep, in});
        EXPECT_EQ(r.status, 1) << c.keep;
        EXPECT_EQ(r.out, "") << c.keep;
        EXPECT_EQ(r.err, "quorvel-table: " + in + ":1: " + c.message + "\n") << c.keep;
    }
    const process_result ok = table({"-columns", "x,y", "-keep", "name", in});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(first_columns(ok.out, 4), "id\tname\tx\ty\ng1\tn\t1\t2\n");
}

// The same file twice (or under a second name): said so, beside the
// warning on the identifiers it repeats.
TEST_F(Table, FileGivenTwiceIsNamed) {
    const std::string t = write("t.tsv", "a\t1\t2\nb\t3\t4\n");
    const std::string other_name = dir_ + "/./t.tsv";
    const process_result r = table({t, other_name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quorvel-table: warning: " + other_name +
                         " is given twice (as files 1 and 2): its items are read twice\n"),
              std::string::npos)
        << r.err;
    const std::string u = write("u.tsv", "c\t1\t2\n");
    const process_result distinct = table({t, u});
    EXPECT_EQ(distinct.err.find("given twice"), std::string::npos) << distinct.err;
}

}  // namespace
