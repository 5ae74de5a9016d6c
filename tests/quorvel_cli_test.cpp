// The quorvel executable end to end: standard output, standard error and
// exit status, each compared exactly.
//
// Where the expected numbers come from: the README's example (x = 10 at 0.05
// gives 2--22) and tests/tools/expected_tails.py (x = 100 at 0.01 gives
// 66--140, and the rest), which evaluates the tails as exact
// binomial sums in rational arithmetic (I_p(a, b) = P(Bin(a + b - 1, p) >= a))
// and formats them with %g. None of them were produced by quorvel.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

const std::string kUsage =
    "usage: two behaviours can be invoqued. \n"
    "  quorvel -xvalue x -sig significance [ -diff n1 n2 ]\n"
    "  will return the lower and upper y value at the given significance level\n"
    "\n"
    "  quorvel -xvalue x -yvalue y  [ -diff n1 n2 ]\n"
    "  will return the probability of over or underexpression \n"
    "If the number of clones in the two libraries is \n"
    "different, use -diff n1 n2\n"
    "\n";

const std::string kNoConvergence = "a or b too big, or MAXIT too small in betacf";
const std::string kBadX = "Bad x in routine betai";

struct cli_case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const cli_case &c, std::ostream *os) {
    *os << "quorvel";
    for (const std::string &a : c.args) *os << " '" << a << "'";
}

class Cli : public ::testing::TestWithParam<cli_case> {};

TEST_P(Cli, WritesExactlyTheExpectedBytes) {
    const cli_case &c = GetParam();
    const process_result r = run_process(QUORVEL_BINARY, c.args, 20);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// Short command lines and words that are not options.
INSTANTIATE_TEST_SUITE_P(Usage, Cli, ::testing::Values(
    cli_case{{}, "", kUsage, 0},
    cli_case{{"-xvalue", "5"}, "", kUsage, 0},
    cli_case{{"-xvalue", "5", "-yvalue"}, "", kUsage, 0},
    cli_case{{"foo", "-xvalue", "1", "-yvalue", "2"}, "", kUsage, 0},
    cli_case{{"-xval", "1", "-yvalue", "2", "-sig", "0.1"}, "", kUsage, 0},
    cli_case{{"-xvalue", "1", "-yvalue", "2", "-SIG", "0.1"}, "", kUsage, 0},
    cli_case{{"-xvalue", "1", "-yvalue", "2", "-sigma", "0.1"}, "", kUsage, 0},
    // a value word where an option is expected, after a complete parse
    cli_case{{"-xvalue", "1", "-yvalue", "2", "3"}, "", kUsage, 0}));

// Options missing their values at the end of the line, and the interval
// mode without a significance: the usage text, as for any malformed line.
INSTANTIATE_TEST_SUITE_P(MissingValues, Cli, ::testing::Values(
    cli_case{{"-xvalue", "10", "-yvalue", "3", "-sig"}, "", kUsage, 0},
    cli_case{{"-xvalue", "10", "-sig", "0.05", "-diff", "4"}, "", kUsage, 0},
    cli_case{{"-xvalue", "10", "-sig", "0.05", "-diff"}, "", kUsage, 0},
    cli_case{{"-sig", "0.05", "-xvalue"}, "", kUsage, 0},
    cli_case{{"-xvalue", "10", "-diff", "1", "2"}, "", kUsage, 0},
    cli_case{{"-xvalue", "4", "-yvalue", "-1", "-diff", "1", "1"}, "", kUsage, 0}));

// Probability mode.
INSTANTIATE_TEST_SUITE_P(Probability, Cli, ::testing::Values(
    cli_case{{"-xvalue", "0", "-yvalue", "0"},
             "P( y <= 0 | x = 0 ) = 0.5 \nP( y >= 0 | x = 0 ) = 0.5 \n", "", 0},
    cli_case{{"-xvalue", "5", "-yvalue", "12"},
             "P( y <= 12 | x = 5 ) = 0.951874 \nP( y >= 12 | x = 5 ) = 0.0481262 \n", "", 0},
    cli_case{{"-xvalue", "5", "-yvalue", "12", "-diff", "2", "1"},
             "P( y <= 12 | x = 5 ) = 0.999147 \nP( y >= 12 | x = 5 ) = 0.000852596 \n", "", 0},
    cli_case{{"-diff", "3", "7", "-yvalue", "17", "-xvalue", "30"},
             "P( y <= 17 | x = 30 ) = 7.84148e-07 \nP( y >= 17 | x = 30 ) = 0.999999 \n", "", 0},
    // the last occurrence wins
    cli_case{{"-xvalue", "1", "-xvalue", "7", "-yvalue", "3"},
             "P( y <= 3 | x = 7 ) = 0.113281 \nP( y >= 3 | x = 7 ) = 0.886719 \n", "", 0},
    // a significance is ignored here
    cli_case{{"-xvalue", "7", "-yvalue", "3", "-sig", "0.05"},
             "P( y <= 3 | x = 7 ) = 0.113281 \nP( y >= 3 | x = 7 ) = 0.886719 \n", "", 0},
    // a word that is not a number reads as 0; atoi's reading of prefixes
    cli_case{{"-xvalue", "abc", "-yvalue", "2", "-sig", "1"},
             "P( y <= 2 | x = 0 ) = 0.875 \nP( y >= 2 | x = 0 ) = 0.125 \n", "", 0},
    cli_case{{"-xvalue", "7abc", "-yvalue", " +3", "-sig", "x"},
             "P( y <= 3 | x = 7 ) = 0.113281 \nP( y >= 3 | x = 7 ) = 0.886719 \n", "", 0},
    // p = 0 (also as a negative zero) and p = 1
    cli_case{{"-xvalue", "6", "-yvalue", "9", "-diff", "0", "4"},
             "P( y <= 9 | x = 6 ) = 0 \nP( y >= 9 | x = 6 ) = 1 \n", "", 0},
    cli_case{{"-xvalue", "6", "-yvalue", "9", "-diff", "0", "-4"},
             "P( y <= 9 | x = 6 ) = 0 \nP( y >= 9 | x = 6 ) = 1 \n", "", 0},
    cli_case{{"-xvalue", "6", "-yvalue", "9", "-diff", "4", "0"},
             "P( y <= 9 | x = 6 ) = 1 \nP( y >= 9 | x = 6 ) = 0 \n", "", 0},
    // the largest counts: 2^-2147483648 is 0 in double precision
    cli_case{{"-xvalue", "2147483647", "-yvalue", "0"},
             "P( y <= 0 | x = 2147483647 ) = 0 \nP( y >= 0 | x = 2147483647 ) = 1 \n", "", 0},
    cli_case{{"-xvalue", "0", "-yvalue", "2147483647"},
             "P( y <= 2147483647 | x = 0 ) = 1 \nP( y >= 2147483647 | x = 0 ) = 0 \n", "", 0},
    // the continued fraction of P(y <= k) converges at exactly its 500th and
    // last iteration (values: scipy.special.betainc)
    cli_case{{"-xvalue", "383875", "-yvalue", "767778", "-diff", "1", "2"},
             "P( y <= 767778 | x = 383875 ) = 0.507185 \nP( y >= 767778 | x = 383875 ) = "
             "0.492815 \n", "", 0},
    // n1 + n2 overflows 32 bits: the ratio is still 1/2
    cli_case{{"-xvalue", "5", "-yvalue", "12", "-diff", "2147483647", "2147483647"},
             "P( y <= 12 | x = 5 ) = 0.951874 \nP( y >= 12 | x = 5 ) = 0.0481262 \n", "", 0}));

// Interval mode: tail lines on standard error, the result line on standard output.
INSTANTIATE_TEST_SUITE_P(Interval, Cli, ::testing::Values(
    cli_case{{"-xvalue", "10", "-sig", "0.05"}, "10 2--22\n",
             "P( y <= 2 | x = 10 ) = 0.0112305 \nP( y >= 22 | x = 10 ) = 0.017541 \n", 0},
    cli_case{{"-xvalue", "0", "-sig", "0.05"}, "0 *--5\n",
             "P( y <= -1 | x = 0 ) = 0 \nP( y >= 5 | x = 0 ) = 0.015625 \n", 0},
    cli_case{{"-xvalue", "100", "-sig", "0.01"}, "100 66--140\n",
             "P( y <= 66 | x = 100 ) = 0.00415893 \nP( y >= 140 | x = 100 ) = 0.00491577 \n", 0},
    cli_case{{"-xvalue", "2", "-sig", "0.05", "-diff", "10", "30"}, "2 0--24\n",
             "P( y <= 0 | x = 2 ) = 0.015625 \nP( y >= 24 | x = 2 ) = 0.020742 \n", 0},
    // a significance above 1: both tests pass in the same step
    cli_case{{"-xvalue", "3", "-sig", "3"}, "3 0--0\n",
             "P( y <= 0 | x = 3 ) = 0.0625 \nP( y >= 0 | x = 3 ) = 0.9375 \n", 0},
    cli_case{{"-xvalue", "25", "-sig", "1.9", "-diff", "1", "3"}, "25 51--51\n",
             "P( y <= 51 | x = 25 ) = 0.0532653 \nP( y >= 51 | x = 25 ) = 0.946735 \n", 0},
    // -yvalue -1 is the same as no -yvalue
    cli_case{{"-xvalue", "4", "-yvalue", "-1", "-sig", "0.05"}, "4 *--12\n",
             "P( y <= -1 | x = 4 ) = 0 \nP( y >= 12 | x = 4 ) = 0.0245209 \n", 0},
    cli_case{{"-xvalue", "40", "-sig", "1e-6", "-diff", "5", "2"}, "40 *--47\n",
             "P( y <= -1 | x = 40 ) = 0 \nP( y >= 47 | x = 40 ) = 2.95017e-07 \n", 0},
    // a bound deep in the tail: U(k) = 2^-(k+1) first falls below 5e-301 at k = 997
    cli_case{{"-xvalue", "0", "-sig", "1e-300"}, "0 *--997\n",
             "P( y <= -1 | x = 0 ) = 0 \nP( y >= 997 | x = 0 ) = 3.73305e-301 \n", 0},
    cli_case{{"-xvalue", "7", "-sig", "0.5", "-diff", "2", "5"}, "7 13--25\n",
             "P( y <= 13 | x = 7 ) = 0.229535 \nP( y >= 25 | x = 7 ) = 0.232826 \n", 0},
    // p = 0 with a significance above 2: U(0) = 1 is below the threshold
    cli_case{{"-xvalue", "9", "-sig", "3", "-diff", "0", "5"}, "9 0--0\n",
             "P( y <= 0 | x = 9 ) = 0 \nP( y >= 0 | x = 9 ) = 1 \n", 0}));

#if defined(__x86_64__)
// L(-1) is not a number when p >= (x + 2) / (x + 3): 0 / 0, the processor's
// default not-a-number, whose sign bit is set on x86-64 (elsewhere the sign
// may differ).
INSTANTIATE_TEST_SUITE_P(NotANumber, Cli, ::testing::Values(
    cli_case{{"-xvalue", "0", "-sig", "0.05", "-diff", "3", "1"}, "0 *--2\n",
             "P( y <= -1 | x = 0 ) = -nan \nP( y >= 2 | x = 0 ) = 0.015625 \n", 0},
    // p = 1 (an empty library 2): U(0) = I_0(1, 11) = 0 ends the scan at
    // once with no lower bound, and L(-1) = 1 - 0 / 0 is not a number, as
    // the definition evaluates it: the line for y = -1 reads -nan.
    cli_case{{"-xvalue", "10", "-sig", "0.05", "-diff", "5", "0"}, "10 *--0\n",
             "P( y <= -1 | x = 10 ) = -nan \nP( y >= 0 | x = 10 ) = 0 \n", 0}));
#endif

// Scans whose hump (the counts where betacf needs hundreds of iterations)
// spans a million counts: every call there must be known to converge, or
// the first failure found. Bytes from the step-by-step definition's
// equivalent before the hump was checked in lanes.
INSTANTIATE_TEST_SUITE_P(WideHump, Cli, ::testing::Values(
    cli_case{{"-xvalue", "153798", "-sig", "0.05", "-diff", "211513", "2147483647"},
             "153798 1553720775--1569329540\n",
             "P( y <= 1553720775 | x = 153798 ) = 0.025 \n"
             "P( y >= 1569329540 | x = 153798 ) = 0.0249999 \n", 0},
    cli_case{{"-xvalue", "160921", "-sig", "0.05", "-diff", "172163", "2147483647"}, "",
             kNoConvergence, 1}));

// Results that cannot be written are a failure: one message, status 1.
TEST(CliOutput, WriteFailureIsReported) {
    const std::string bin = QUORVEL_BINARY;
    const process_result interval =
        run_process("/bin/sh", {"-c", "exec " + bin + " -xvalue 10 -sig 0.05 > /dev/full"});
    EXPECT_EQ(interval.status, 1);
    EXPECT_EQ(interval.err, "P( y <= 2 | x = 10 ) = 0.0112305 \nP( y >= 22 | x = 10 ) = 0.017541 \n"
                            "quorvel: cannot write the output: No space left on device\n");
    const process_result probability =
        run_process("/bin/sh", {"-c", "exec " + bin + " -xvalue 5 -yvalue 12 > /dev/full"});
    EXPECT_EQ(probability.status, 1);
    EXPECT_EQ(probability.err, "quorvel: cannot write the output: No space left on device\n");
}

// Nothing to do: no output, status 0.
INSTANTIATE_TEST_SUITE_P(NothingToDo, Cli, ::testing::Values(
    cli_case{{"-xvalue", "4", "-yvalue", "-3", "-sig", "0.05"}, "", "", 0},
    cli_case{{"-yvalue", "3", "-sig", "0.05", "-diff", "1", "1"}, "", "", 0},
    cli_case{{"-xvalue", "-2", "-yvalue", "3"}, "", "", 0}));

// Fatal numeric errors: the message without a newline, status 1, no output.
INSTANTIATE_TEST_SUITE_P(Fatal, Cli, ::testing::Values(
    cli_case{{"-xvalue", "5", "-yvalue", "12", "-diff", "0", "0"}, "", kNoConvergence, 1},
    cli_case{{"-xvalue", "5", "-yvalue", "12", "-diff", "-1", "4"}, "", kBadX, 1},
    cli_case{{"-xvalue", "5", "-yvalue", "12", "-diff", "1", "-1"}, "", kBadX, 1},
    cli_case{{"-xvalue", "1000000", "-yvalue", "1000000"}, "", kNoConvergence, 1},
    cli_case{{"-xvalue", "5", "-sig", "0.05", "-diff", "0", "0"}, "", kNoConvergence, 1},
    cli_case{{"-xvalue", "5", "-sig", "0.05", "-diff", "-1", "4"}, "", kBadX, 1},
    // the ratio is judged before the significance
    cli_case{{"-xvalue", "5", "-sig", "0", "-diff", "0", "0"}, "", kNoConvergence, 1},
    cli_case{{"-xvalue", "5", "-sig", "nan", "-diff", "1", "-1"}, "", kBadX, 1}));

// Counts outside the 32-bit range are named, not wrapped.
INSTANTIATE_TEST_SUITE_P(CountRange, Cli, ::testing::Values(
    cli_case{{"-xvalue", "2147483648", "-yvalue", "1"}, "",
             "quorvel: -xvalue: 2147483648 is out of range (-2147483648 to 2147483647)\n", 1},
    cli_case{{"-xvalue", "1", "-yvalue", "-2147483649"}, "",
             "quorvel: -yvalue: -2147483649 is out of range (-2147483648 to 2147483647)\n", 1},
    cli_case{{"-xvalue", "1", "-yvalue", "2", "-diff", "1", "99999999999999999999999"}, "",
             "quorvel: -diff: 99999999999999999999999 is out of range (-2147483648 to "
             "2147483647)\n", 1},
    cli_case{{"-xvalue", "1", "-yvalue", "2", "-diff", " 4294967297abc", "1"}, "",
             "quorvel: -diff:  4294967297abc is out of range (-2147483648 to 2147483647)\n",
             1}));

// Interval scans that could never end are refused at once.
INSTANTIATE_TEST_SUITE_P(Refused, Cli, ::testing::Values(
    cli_case{{"-xvalue", "10", "-sig", "0"}, "",
             "quorvel: -sig 0: the significance must be a number greater than 0\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "-0.5"}, "",
             "quorvel: -sig -0.5: the significance must be a number greater than 0\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "nan"}, "",
             "quorvel: -sig nan: the significance must be a number greater than 0\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "abc"}, "",
             "quorvel: -sig abc: the significance must be a number greater than 0\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "4.9e-324"}, "",
             "quorvel: -sig 4.9e-324: the significance is too small: half of it is 0\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "0.05", "-diff", "0", "5"}, "",
             "quorvel: -diff 0 5: library 1 is empty, so no count in library 2 is "
             "significant at -sig 0.05\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "2", "-diff", "0", "-5"}, "",
             "quorvel: -diff 0 -5: library 1 is empty, so no count in library 2 is "
             "significant at -sig 2\n", 1},
    cli_case{{"-xvalue", "10", "-sig", "0.05", "-diff", "1", "1000000000"}, "",
             "quorvel: no upper bound for x = 10 at -sig 0.05 with -diff 1 1000000000: it "
             "would lie above 2147483647\n", 1},
    cli_case{{"-xvalue", "1000", "-sig", "0.01", "-diff", "1", "10000000"}, "",
             "quorvel: no upper bound for x = 1000 at -sig 0.01 with -diff 1 10000000: it "
             "would lie above 2147483647\n", 1}));

// quorvel's bytes at counts near 10^5, against the program's own output
// recorded once (tests/data/quorvel_large_counts.tsv): a regression pin,
// not a check of the values. quorvel's output must never change, and at
// these counts a printed digit depends on every detail of betai's
// evaluation (which prefactor, in which order), so that a change keeping
// the tails just as accurate still changes some lines (31 of 200,000
// random ones when the large-count prefactor serves converged calls too),
// which exact references cannot notice within their tolerance.
std::string unescaped(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(CliLargeCounts, KeepTheProgramsOwnBytes) {
    std::ifstream in(QUORVEL_TEST_DATA "/quorvel_large_counts.tsv");
    ASSERT_TRUE(in) << "no tests/data/quorvel_large_counts.tsv";
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        ASSERT_EQ(fields.size(), 4u) << line;
        std::vector<std::string> args;
        std::istringstream words(fields[0]);
        for (std::string w; words >> w;) args.push_back(w);
        const process_result r = run_process(QUORVEL_BINARY, args, 20);
        EXPECT_EQ(r.out, unescaped(fields[1])) << fields[0];
        EXPECT_EQ(r.err, unescaped(fields[2])) << fields[0];
        EXPECT_EQ(std::to_string(r.status), fields[3]) << fields[0];
        lines++;
    }
    EXPECT_EQ(lines, 201);
}

}  // namespace
