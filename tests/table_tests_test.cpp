// quorvel-table's -test, -dispersion and -bcv end to end: standard output,
// standard error and status, each compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"
#include "table_usage.h"

namespace {

const char kItems[] = "a\t32\t20\nb\t20\t32\nc\t0\t5\n";

process_result table(const std::vector<std::string> &args) {
    std::vector<std::string> a = {"-no-header", "-diff", "1000", "1000"};
    a.insert(a.end(), args.begin(), args.end());
    return run_process(QUORVEL_TABLE_BINARY, a, 60, kItems);
}

const char kSizes[] =
    "quorvel-table: standard input:1: taken as an item (-no-header): a, 32, 20\n"
    "quorvel-table: library sizes n1 = 1000, n2 = 1000 (from -diff)\n";
const char kSummary[] =
    "quorvel-table: 3 items; 0 left out of the correction (x = y = 0); no calls without -sig or "
    "-fdr\n";

// The binomial tails are R's binom.test ones: binom.test(32, 52)$p.value is
// 0.1263471, binom.test(0, 5) 0.0625; the pair swapped gives the same
// p-value, its tails swapped.
TEST(TableTests, Binomial) {
    const process_result r = table({"-test", "binomial"});
    EXPECT_EQ(r.out,
              "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value\tlog2_fold_change\tlog2_mean_cpm\t"
              "log10_p\n"
              "a\t32\t20\t0.0631735\t0.964803\t0.126347\t0.126347\t-0.678072\t14.6267\t-0.898434805\n"
              "b\t20\t32\t0.964803\t0.0631735\t0.126347\t0.126347\t0.678072\t14.6267\t-0.898434805\n"
              "c\t0\t5\t1\t0.03125\t0.0625\t0.126347\t3.32193\t10.6267\t-1.204119983\n");
    EXPECT_EQ(r.err, std::string(kSizes) +
                         "quorvel-table: test binomial, conditional on x + y (-test binomial)\n" +
                         kSummary);
    EXPECT_EQ(r.status, 0);
}

// At equal sizes the negative-binomial tails are BetaBinomial(s, 1/D, 1/D)
// ones: for (0, 5) at D = 0.25, P(x' <= 0 | 5) = B(4, 9) / B(4, 4) =
// 8! 7! / (12! 3!) = 7/99 = 0.0707071 by hand; -bcv 0.5 is the same test.
TEST(TableTests, NegativeBinomialAndBcv) {
    const process_result d = table({"-dispersion", "0.25"});
    const process_result b = table({"-bcv", "0.5"});
    EXPECT_EQ(d.out, b.out);
    EXPECT_NE(d.out.find("c\t0\t5\t1\t0.0707071\t0.141414\t"), std::string::npos) << d.out;
    EXPECT_EQ(d.err, std::string(kSizes) +
                         "quorvel-table: test negative binomial, conditional on x + y, at dispersion "
                         "0.25 (BCV 0.5; -dispersion 0.25)\n" +
                         kSummary);
    EXPECT_EQ(b.err, std::string(kSizes) +
                         "quorvel-table: test negative binomial, conditional on x + y, at dispersion "
                         "0.25 (BCV 0.5; -bcv 0.5)\n" +
                         kSummary);
    EXPECT_EQ(d.status, 0);
    // D = 0 is the binomial test, said so.
    const process_result zero = table({"-dispersion", "0"});
    EXPECT_EQ(zero.out, table({"-test", "binomial"}).out);
    EXPECT_NE(zero.err.find("test binomial, conditional on x + y (-dispersion 0)"), std::string::npos);
}

// log10_p far below the double range from the tails' logarithms: at equal
// sizes (0, 3000) has p_upper = 2^-3000, so log10_p = log10(2^-2999) =
// -902.788956996... (mpmath); the swapped item the same.
TEST(TableTests, Log10BelowTheDoubleRange) {
    const process_result r = run_process(QUORVEL_TABLE_BINARY, {"-no-header", "-diff", "1", "1", "-test", "binomial"},
                                         60, "a\t0\t3000\nb\t3000\t0\n");
    EXPECT_NE(r.out.find("a\t0\t3000\t1\t0\t0\t0\t12.5507\t25.2069\t-902.788957\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b\t3000\t0\t0\t1\t0\t0\t-12.5507\t25.2069\t-902.788957\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// The default writes what it always wrote: no line about the test.
TEST(TableTests, PredictiveSaysNothingNew) {
    const process_result r = table({"-test", "predictive"});
    EXPECT_EQ(r.out, table({}).out);
    EXPECT_EQ(r.err, std::string(kSizes) + kSummary);
}

struct refusal_case {
    std::vector<std::string> args;
    std::string message;
};

TEST(TableTests, Refusals) {
    const refusal_case cases[] = {
        {{"-test", "exact"}, "-test: \"exact\" is not predictive or binomial"},
        {{"-test"}, "-test needs a test: predictive or binomial"},
        {{"-dispersion", "-1"}, "-dispersion: \"-1\" is not 0 or a dispersion from 1e-10 to 1e10"},
        {{"-dispersion", "1e-12"}, "-dispersion: \"1e-12\" is not 0 or a dispersion from 1e-10 to 1e10"},
        {{"-dispersion", "x"}, "-dispersion: \"x\" is not 0 or a dispersion from 1e-10 to 1e10"},
        {{"-bcv", "nan"}, "-bcv: \"nan\" is not 0 or a coefficient of variation from 1e-5 to 1e5"},
        {{"-dispersion", "0.1", "-bcv", "0.3"}, "-dispersion and -bcv: choose one of the two"},
        {{"-test", "predictive", "-dispersion", "0.1"}, "-dispersion: the predictive test has no dispersion"},
        {{"-test", "binomial", "-classic"},
         "-classic: the classic iterations are those of the predictive test only"},
        {{"-bcv", "0.1", "-classic"},
         "-classic: the classic iterations are those of the predictive test only"},
    };
    for (const refusal_case &c : cases) {
        const process_result r = table(c.args);
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, "quorvel-table: " + c.message + "\n" + kTableUsage);
        EXPECT_EQ(r.status, 1) << c.message;
    }
}

}  // namespace
