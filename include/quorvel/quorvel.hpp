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
};

// How many iterations the continued fraction may run.
enum class iterations {
    extended,  // until it converges, which it does for every count up to 2^31
    classic,   // 500, as the quorvel command has it
};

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

// Whether an identifier is a counting program's summary line rather than
// an item: htseq-count's __no_feature, __ambiguous, __too_low_aQual,
// __not_aligned and __alignment_not_unique, and STAR's N_unmapped,
// N_multimapping, N_noFeature and N_ambiguous (exactly these names).
bool is_summary_id(const char *id, size_t length);

// The threads to run on by default: the CPUs in the process's affinity
// mask, or the CPUs its cgroup's quota allows (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us / cpu.cfs_period_us, a part of a CPU counting as one)
// where that is fewer; at least 1, at most 1024.
int default_threads();

// Lists of columns, as every front end takes them (-columns A,B, -keep
// C1,C2, -id C): entries separated by commas, each one column or several
// joined by "+" whose counts are summed; a column by its header name, by
// the file name alone of a path in the header, or by its number (from 1).
// A name in double quotes is taken as written, commas and "+" included,
// and never as a number ("" stands for a quote): "WT+dox",KO or
// "CD4+","CD8+". An entry written without quotes that is exactly one
// column's name is that column, before a sum of its parts; where both
// readings name columns the entry is refused with the two ways to write it.
//
// Splits a list into its entries (their quotes kept); false with *message
// on an empty entry, a quote left open or text after a closing quote.
bool split_column_list(const std::string &list, std::vector<std::string> *entries,
                       std::string *message);
// The columns (from 0) an entry names, in a header of these names (empty
// where there is none) of lines of `fields` fields; false with *message.
bool resolve_column_entry(const std::string &entry, const std::vector<std::string> &names, int fields,
                          std::vector<int> *columns, std::string *message);
// Whether an entry names its columns by number alone (needing no header).
bool column_entry_by_number(const std::string &entry);

// The message for a status, in plain words without the names of any front
// end's options: sizes_source says where n1 and n2 came from (for example
// "column totals"); significance is shown with %g.
std::string message(status st, int64_t n1, int64_t n2, const char *sizes_source,
                    double significance);

}  // namespace quorvel

#endif
