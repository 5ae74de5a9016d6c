// quorvel: is an item over- or under-expressed in library 2, given its
// count in library 1? Exact tail probabilities of counts in two libraries,
// for one item or a whole table.
//
// With library sizes n1 and n2 and p = n1 / (n1 + n2), the count y' of an
// item in library 2, given its count x in library 1, has the tails
//   P(y' <= y | x) = I_p(x + 1, y + 1),   P(y' >= y | x) = I_(1-p)(y, x + 1)
// (I the regularized incomplete beta function; the second is 1 for y = 0).
// Nothing here prints or ends the process: every failure is a status.
#ifndef QUORVEL_QUORVEL_HPP
#define QUORVEL_QUORVEL_HPP

#include <cstddef>
#include <cstdint>

// The library's version, as CMake's project() states it.
#define QUORVEL_VERSION "1.0"
#include <string>
#include <vector>

namespace quorvel {

enum class status {
    ok = 0,
    bad_count,          // a count below 0
    negative_size,      // a library size below 0
    size_overflow,      // n1 + n2, or a column total, does not fit in 64 bits
    empty_library_1,    // n1 = 0: no ratio of library sizes to speak of
    empty_library_2,    // n2 = 0
    bad_significance,   // not a number greater than 0 and less than 1
    tiny_significance,  // so small that half of it is 0
    no_convergence,     // the continued fraction did not converge (classic rule only)
    no_upper_bound,     // the interval has no upper bound up to 2^31 - 1
    bad_ratio,          // a library ratio outside [0, 1] (internal evaluations only)
    bad_fdr,            // a false-discovery rate not greater than 0 and less than 1
    bad_min_count,      // a minimum count below 0
    out_of_memory,      // the results do not fit in memory
    no_threads,         // the threads to run on cannot be started
    zero_upper_quartile,  // normalisation::upper_quartile: a library's upper quartile is 0
    bad_dispersion,       // a dispersion that is not 0 or from 1e-10 to 1e10
    classic_needs_predictive,  // iterations::classic with a conditional test
    empty_library,        // groups: a library counts nothing
    one_library_groups,   // groups: neither has two libraries, so a dispersion must be given
    bad_groups,           // groups: not two, each of one library or more (0 and 1 per library)
};

// How many iterations the continued fraction may run.
enum class iterations {
    extended,  // until it converges, which it does for every count up to 2^31
    classic,   // 500, as the quorvel command has it
};

// Which test the tails are of.
//   predictive: the tails above, of y' given x (the default, and quorvel's):
//     not symmetric in the two libraries (which library is library 1
//     matters); for y' given x they are those of the conditional binomial
//     test of x' given s at x + 1 (the upper tail is the binomial test's,
//     the lower is P(x'' >= x + 1 | s + 1)).
//   binomial: conditional on s = x + y, x' ~ Binomial(s, p):
//     P(y' <= y | s) = P(x' >= x | s) = I_p(x, y + 1) and P(y' >= y | s) =
//     I_(1-p)(y, x + 1), as binom.test has them.
//   negative_binomial: conditional on s, each count gamma-Poisson of
//     dispersion D with gamma shapes a_i = (size_i / sqrt(size1 size2)) / D
//     (proportional to the library sizes, one scale): x' | s ~
//     BetaBinomial(s, a_1, a_2); at equal sizes a_1 = a_2 = 1 / D, edgeR's
//     exact test at that dispersion.
// Both conditional tests are symmetric: swapping the libraries swaps the
// two tails exactly.
enum class test_kind : uint8_t { predictive = 0, binomial = 1, negative_binomial = 2 };

struct test_spec {
    test_kind kind = test_kind::predictive;
    double dispersion = 0;  // negative_binomial: D from 1e-10 to 1e10 (BCV^2); D = 0 is binomial
};

// The test a spec computes (negative_binomial at dispersion 0 is binomial),
// or status::bad_dispersion.
status check_test(const test_spec &test, test_kind *kind);

struct tails_result {
    double lower;  // P(y' <= y | x)
    double upper;  // P(y' >= y | x)
    status st;
};

// The two tails of the count y, given x (both from 0 to 2^31 - 1).
tails_result tails(int32_t x, int32_t y, int64_t n1, int64_t n2,
                   iterations rule = iterations::extended);

// The natural logarithms of the two tails (as the extended rule computes
// them), finite and accurate where the tails themselves are below the
// smallest double: ln P(y' <= y | x) and ln P(y' >= y | x).
struct log_tails_result {
    double log_lower;
    double log_upper;
    status st;  // ok, or the refusal of the counts or sizes
};
log_tails_result log_tails(int32_t x, int32_t y, int64_t n1, int64_t n2);

// The tails of n items at one pair of sizes, on `threads` threads (1 or
// more), as tails() gives them: lower[i] and upper[i], or NaN for an item
// whose fraction does not converge (classic rule only; *failed counts
// them). Returns ok or the refusal of the counts or sizes.
status tails(const int32_t *x, const int32_t *y, size_t n, int64_t n1, int64_t n2,
             double *lower, double *upper, size_t *failed, int threads = 1,
             iterations rule = iterations::extended);

struct interval_result {
    int32_t lower;  // the last y with P(y' <= y) below significance / 2; -1: none
    int32_t upper;  // the first y with P(y' > y) below it: counts from lower + 1
                    // to upper are not significant; -1 with status::no_upper_bound
    status st;      // ok or no_upper_bound (both give lower), or a refusal
};

// Whether an interval (or a scan) has its bounds: ok, or no_upper_bound
// (the lower bound only).
inline bool has_bounds(status st) { return st == status::ok || st == status::no_upper_bound; }

// The interval of counts in library 2 that are not significant, given x.
interval_result interval(int32_t x, double significance, int64_t n1, int64_t n2,
                         iterations rule = iterations::extended);

// The same at sizes that need not be whole (table_result::size1, size2):
// at the ratio size1 / (size1 + size2), both above 0 and finite.
interval_result interval_at_sizes(int32_t x, double significance, double size1, double size2,
                                  iterations rule = iterations::extended);

// The tails of the count y, given x, at sizes size1, size2 (above 0 and
// finite) for a test, with their logarithms (finite below the double range).
struct test_tails_result {
    double lower, upper;          // P(y' <= y), P(y' >= y) under the test
    double log_lower, log_upper;
    status st;
};
test_tails_result test_tails(int32_t x, int32_t y, double size1, double size2,
                             const test_spec &test);

// The interval of x at sizes size1, size2 for a test: lower, the last y
// with P(y' <= y) below significance / 2; upper, the last y with P(y' >= y)
// not below it (the counts from lower + 1 to upper are not significant).
interval_result test_interval(int32_t x, double significance, double size1, double size2,
                              const test_spec &test);

// The call of an item of a table.
enum class change : uint8_t { na = 0, none = 1, up = 2, down = 3 };

// Why an item's results are incomplete (bits of table_result::flags).
enum item_flag : uint8_t {
    tails_failed = 1,         // no convergence: its p-values and q-value are NaN
    interval_failed = 2,      // no convergence in the scan of its x: bounds -1, change::na
    upper_bound_missing = 4,  // no upper bound up to 2^31 - 1: upper -1 (not a failure)
    left_out = 8,             // not in the correction (x = y = 0, or x + y below
                              // min_count): its q-value is NaN
};

// Where the library sizes come from when none are given.
enum class normalisation : uint8_t {
    total,           // the column totals
    upper_quartile,  // scaled by the upper quartiles of the counts
    tmm,             // the trimmed mean of M values (Robinson and Oshlack 2010)
};

struct table_options {
    int64_t n1 = -1, n2 = -1;  // library sizes; both below 0: the column totals
    normalisation norm = normalisation::total;  // how n1 and n2 are scaled into size1, size2
    bool interval = false;     // bounds (and calls) at `significance`
    double significance = 0;
    double fdr = 0;            // above 0: calls by q_value <= fdr (0 < fdr < 1)
    int64_t min_count = 0;     // items with x + y below it (and x = y = 0 always) are
                               // left out of the correction
    int threads = 1;           // threads to run on, 1 or more
    iterations rule = iterations::extended;
    test_spec test;            // the test (classic iterations only with predictive)
};

struct table_result {
    int64_t n1 = 0, n2 = 0;        // the whole library sizes given or counted
    double size1 = 0, size2 = 0;   // the sizes in use: n1 and n2, or normalised ones; the
                                   // tails are at p = size1 / (size1 + size2)
    std::vector<double> p_lower, p_upper;  // the two tails; NaN where tails_failed
    std::vector<double> p_two_sided;       // min(1, 2 min(p_lower, p_upper))
    std::vector<double> q_value;           // Benjamini-Hochberg over the items in the correction;
                                           // NaN for those left out
    std::vector<double> log2_fold_change;  // log2(y'/size2) - log2(x'/size1), a zero count as 0.5
    std::vector<double> log2_mean_cpm;     // (log2(x'/size1) + log2(y'/size2))/2 + log2(10^6)
    std::vector<double> log10_p;           // log10(p_two_sided), finite where that underflows
    std::vector<int32_t> lower, upper;     // with interval: the bounds of x; -1: none
    std::vector<change> calls;             // with fdr: up (q_value <= fdr, p_upper < p_lower),
                                           // down (q_value <= fdr otherwise), none; else with
                                           // interval: down (y <= lower), up (y > upper), none;
                                           // else empty
    std::vector<uint8_t> flags;            // item_flag bits
    size_t left_out = 0;                   // items with the left_out flag
};

// The statistics of n items with counts x[i], y[i], as the quorvel-table
// command computes them. Returns status::ok, or the refusal of the
// options (nothing is computed then).
status compute_table(const int32_t *x, const int32_t *y, size_t n, const table_options &options,
                     table_result *result);

// The message for a status, in plain words without the names of any front
// end's options: sizes_source says where n1 and n2 came from (for example
// "column totals"); significance is shown with %g.
std::string message(status st, int64_t n1, int64_t n2, const char *sizes_source,
                    double significance);

// Replicate groups. Libraries (columns[j][i], the count of item i in
// library j) belong to group 0 or group 1; each group holds one library or
// more. Sizes are the column totals, scaled as `norm` says over all the
// libraries together. Every library is moved to the common size (the
// geometric mean of the sizes) by quantile-adjusted pseudo-counts; the
// common dispersion maximises the conditional likelihood of the
// pseudo-counts given each item's total, the tagwise (genewise) ones their
// weighted likelihood shrunk towards the moving-average trend by prior_df
// degrees of freedom (Robinson and Smyth 2007, 2008; the values of edgeR's
// estimateCommonDisp and estimateTagwiseDisp with their defaults). The
// exact test then compares the two groups' sums of pseudo-counts (at each
// item's own dispersion, rounded to whole counts), whose conditional
// distribution given their total is beta-binomial.
enum class dispersion_choice : uint8_t {
    tagwise,  // each item's own estimate
    common,   // the common estimate
    given,    // group_options::given for every item
};

struct group_options {
    normalisation norm = normalisation::total;
    dispersion_choice dispersion = dispersion_choice::tagwise;
    double given = 0;        // with dispersion_choice::given: above 0
    double prior_df = 10;    // the tagwise estimates' prior degrees of freedom
    double fdr = 0;          // above 0: calls by q_value <= fdr
    int64_t min_count = 0;   // items whose group sums total below it are left out of the correction
    int threads = 1;         // threads to run on (the values do not depend on them)
};

struct dispersion_result {
    std::vector<double> sizes;          // each library's effective size
    double common_size = 0;             // their geometric mean
    double common_dispersion = 0;       // NaN where no group has two libraries
    std::vector<double> tagwise;        // each item's (empty unless asked for)
    std::vector<double> pseudo_counts;  // at the common dispersion, item by item:
                                        // [i * libraries + j]
    size_t empty_library = 0;           // with status::empty_library: that library
};

// The sizes, pseudo-counts and dispersions of a design (tagwise: the
// items' own too). Returns ok or the refusal: bad_count, bad_groups,
// empty_library, one_library_groups, size_overflow, zero_upper_quartile.
status estimate_dispersions(const int32_t *const *columns, size_t items, size_t libraries,
                            const int *group, normalisation norm, bool tagwise, double prior_df,
                            dispersion_result *result, int threads = 1);

struct group_table_result {
    table_result table;              // as compute_table's, with size1 and size2 m1 and m2 times
                                     // the common size (no interval bounds)
    dispersion_result estimate;      // its sizes and dispersions (with a dispersion given: the
                                     // sizes alone, common NaN)
    std::vector<double> dispersion;  // the dispersion each item was tested at
    std::vector<int32_t> sum1, sum2; // the two groups' sums of pseudo-counts, rounded
};

// The exact test of the two groups for every item, with q-values, fold
// changes and, with fdr, calls. Returns ok or a refusal as
// estimate_dispersions, bad_dispersion, bad_fdr, bad_min_count or
// size_overflow (a group sum above 2^31 - 1).
status compute_group_table(const int32_t *const *columns, size_t items, size_t libraries,
                           const int *group, const group_options &options,
                           group_table_result *result);

}  // namespace quorvel

#endif
