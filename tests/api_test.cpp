// The public header as a consumer sees it: refusals of bad arguments,
// statuses that are not failures, and the missing values of failed items.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace quorvel;

namespace {

// A count below 0 is refused by every entry, in either library.
TEST(Api, NegativeCountsAreRefused) {
    EXPECT_EQ(tails(5, -1, 1, 1).st, status::bad_count);
    EXPECT_EQ(tails(-1, 5, 1, 1).st, status::bad_count);
    EXPECT_EQ(log_tails(5, -1, 1, 1).st, status::bad_count);
    EXPECT_EQ(log_tails(-1, 5, 1, 1).st, status::bad_count);
    EXPECT_EQ(interval(-1, 0.05, 1, 1).st, status::bad_count);
    for (const std::vector<int32_t> &y : {std::vector<int32_t>{3, -1}, {-4, 2}}) {
        const std::vector<int32_t> x = {1, 2};
        double lower[2], upper[2];
        size_t failed = 0;
        EXPECT_EQ(tails(x.data(), y.data(), 2, 1, 1, lower, upper, &failed), status::bad_count);
        EXPECT_EQ(tails(y.data(), x.data(), 2, 1, 1, lower, upper, &failed), status::bad_count);
        table_options o;
        table_result r;
        EXPECT_EQ(compute_table(x.data(), y.data(), 2, o, &r), status::bad_count);
        EXPECT_EQ(compute_table(y.data(), x.data(), 2, o, &r), status::bad_count);
    }
}

// A significance outside (0, 1), or one whose half is 0, is refused by
// interval() itself (a scan at 1.5 would run and give bounds).
TEST(Api, IntervalRefusesBadSignificances) {
    EXPECT_EQ(interval(5, 1.5, 1, 1).st, status::bad_significance);
    EXPECT_EQ(interval(5, 1, 1, 1).st, status::bad_significance);
    EXPECT_EQ(interval(5, 0, 1, 1).st, status::bad_significance);
    EXPECT_EQ(interval(5, 4.9e-324, 1, 1).st, status::tiny_significance);
    EXPECT_EQ(interval(5, 0.05, 1, 1).st, status::ok);
}

// One size below 0 is refused; only both below 0 ask for the column totals.
TEST(Api, OneNegativeSizeIsRefused) {
    const int32_t x[] = {3, 5}, y[] = {4, 6};
    struct sizes_case {
        int64_t n1, n2;
        status want;
        int64_t got1, got2;
    } cases[] = {
        {100, -5, status::negative_size, 100, -5},
        {-5, 100, status::negative_size, -5, 100},
        {-1, -1, status::ok, 8, 10},
    };
    for (const sizes_case &c : cases) {
        table_options o;
        o.n1 = c.n1;
        o.n2 = c.n2;
        table_result r;
        EXPECT_EQ(compute_table(x, y, 2, o, &r), c.want) << c.n1 << " " << c.n2;
        EXPECT_EQ(r.n1, c.got1);
        EXPECT_EQ(r.n2, c.got2);
    }
}

// No upper bound up to 2^31 - 1 is a status of its own, not ok and not a
// failure: the lower bound is kept, the upper is -1. At 1:10^9 the mean
// count is about 10^10, beyond every count, so every L(k) is tiny.
TEST(Api, MissingUpperBoundIsNotOk) {
    const interval_result r = interval(10, 0.05, 1, 1000000000);
    EXPECT_EQ(r.st, status::no_upper_bound);
    EXPECT_EQ(r.upper, -1);
    EXPECT_EQ(r.lower, 2147483647);
}

// An item whose continued fraction does not converge (classic rule) has
// NaN p-values and q-value, and the other items are corrected without it:
// alone in the correction, 5 and 12 keep their p-value as q-value.
TEST(Api, FailedItemsHaveNaN) {
    const int32_t x[] = {5, 1000000}, y[] = {12, 1000000};
    table_options o;
    o.n1 = o.n2 = 1;
    o.rule = iterations::classic;
    table_result r;
    ASSERT_EQ(compute_table(x, y, 2, o, &r), status::ok);
    EXPECT_EQ(r.flags[1] & tails_failed, tails_failed);
    EXPECT_TRUE(std::isnan(r.p_lower[1]));
    EXPECT_TRUE(std::isnan(r.p_two_sided[1]));
    EXPECT_TRUE(std::isnan(r.q_value[1]));
    EXPECT_EQ(r.flags[0], 0);
    EXPECT_EQ(r.q_value[0], r.p_two_sided[0]);
    EXPECT_NEAR(r.q_value[0], 0.143463, 1e-6);
}

}  // namespace

// The summary lines of htseq-count and STAR, by their exact names; names
// that differ by a byte, a prefix or a case are items.
TEST(Api, SummaryIdentifiers) {
    const struct {
        const char *id;
        bool summary;
    } cases[] = {
        {"__no_feature", true},    {"__ambiguous", true},     {"__too_low_aQual", true},
        {"__not_aligned", true},   {"__alignment_not_unique", true},
        {"N_unmapped", true},      {"N_multimapping", true},  {"N_noFeature", true},
        {"N_ambiguous", true},     {"N_ambiguou", false},     {"N_ambiguouss", false},
        {"n_unmapped", false},     {"N_nofeature", false},    {"__", false},
        {"N_", false},             {"_", false},              {"", false},
        {"__other", false},        {"ENSG00000100007", false}, {"__no_feature ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quorvel::is_summary_id(c.id, std::strlen(c.id)), c.summary) << c.id;
    // The length given, not the NUL, ends the identifier.
    EXPECT_TRUE(quorvel::is_summary_id("N_unmappedXYZ", 10));
    EXPECT_FALSE(quorvel::is_summary_id("N_unmapped", 9));
}

// Sizes in use that are not whole (a DGEList's lib.size * norm.factors):
// the tails at size1 / (size1 + size2), whose lower tail at x = 0 is
// 1 - (1 - p)^(y + 1) (a closed form, to a few units of the last bit);
// sizes that are not two finite numbers above 0, or that come with a
// normalisation or without n1 and n2, are refused.
TEST(Api, SizesInUseNeedNotBeWhole) {
    const int32_t x[] = {2, 0}, y[] = {0, 3};
    table_options o;
    o.n1 = 810;
    o.n2 = 1234;
    o.size1 = 810.4;
    o.size2 = 1233.75;
    table_result r;
    ASSERT_EQ(compute_table(x, y, 2, o, &r), status::ok);
    EXPECT_EQ(r.size1, 810.4);
    EXPECT_EQ(r.n1, 810);
    const double q = 1233.75 / (810.4 + 1233.75);
    EXPECT_NEAR(r.p_lower[1], 1 - q * q * q * q, 1e-15);
    const struct {
        double size1, size2;
        int64_t n1;
        normalisation norm;
        status want;
    } cases[] = {
        {-1, 2, 1, normalisation::total, status::negative_size},
        {NAN, 2, 1, normalisation::total, status::negative_size},
        {1.5, 2, -1, normalisation::total, status::negative_size},
        {1.5, 2, 1, normalisation::tmm, status::negative_size},
        {0, 2.5, 1, normalisation::total, status::empty_library_1},
        {2.5, 0, 1, normalisation::total, status::empty_library_2},
        {1e308, 1e308, 1, normalisation::total, status::size_overflow},
        {HUGE_VAL, 1, 1, normalisation::total, status::size_overflow},
    };
    for (const auto &c : cases) {
        table_options bad;
        bad.n1 = bad.n2 = c.n1;
        bad.size1 = c.size1;
        bad.size2 = c.size2;
        bad.norm = c.norm;
        EXPECT_EQ(compute_table(x, y, 2, bad, &r), c.want) << c.size1 << " " << c.size2;
    }
}
