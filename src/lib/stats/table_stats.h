// The statistics of a whole table: for every item (x, y) its two tails, the
// two-sided p-value and the Benjamini-Hochberg q-value, and with a
// significance the interval of its x and the call it gives. Items in, plain
// per-item arrays out; no printing, no exit, no global state. Front ends
// (the table tool, and whatever else reads items) decide how to report.
//
// The tails, as probabilities of a count y' in library 2 given x:
//   p_lower = P(y' <= y) = L(y) = I_p(x + 1, y + 1), quorvel's first line for y;
//   p_upper = P(y' >= y) = U(y - 1) = I_{1-p}(y, x + 1), quorvel's second line
//             for y - 1, and exactly 1 for y = 0;
//   p_two_sided = min(1, 2 min(p_lower, p_upper)).
// The interval (lower, upper) is quorvel's for x. An item is "down" when
// y <= lower (p_lower < significance / 2), "up" when y > upper (p_upper <
// significance / 2; y = upper itself is not significant), "none" otherwise.
#ifndef QUORVEL_TABLE_STATS_H
#define QUORVEL_TABLE_STATS_H

#include <cstddef>
#include <cstdint>
#include <vector>

enum item_change : uint8_t { CHANGE_NA, CHANGE_NONE, CHANGE_UP, CHANGE_DOWN };

// What kept an item's results from being complete (bits of item flags).
enum item_flag : uint8_t {
    ITEM_TAILS_FAILED = 1,    // a tail did not converge: p-values and q-value NaN
    ITEM_SCAN_FAILED = 2,     // the scan of its x did not converge: bounds -1, CHANGE_NA
    ITEM_NO_UPPER_BOUND = 4,  // no upper bound up to INT32_MAX: upper -1 (not a failure)
};

struct table_params {
    int64_t n1 = 1, n2 = 1;    // library sizes
    bool interval = false;     // compute bounds and calls at `significance`
    double significance = 0;
    int threads = 1;
    // The classic iteration limit of the continued fraction, as quorvel
    // has it: items it fails on get NA. Otherwise the extended limit, with
    // which every count up to 2^31 converges, and the same values wherever
    // the classic one does.
    bool classic = false;
    bool qvalues = true;  // false: q_value is left NaN (for callers that want tails only)
};

enum table_status {
    TABLE_OK = 0,
    TABLE_NEGATIVE_SIZE,
    TABLE_SIZE_OVERFLOW,      // n1 + n2, or a column total, does not fit in 64 bits
    TABLE_EMPTY_LIBRARY_1,
    TABLE_EMPTY_LIBRARY_2,
    TABLE_BAD_SIGNIFICANCE,   // not a number in (0, 1)
    TABLE_TINY_SIGNIFICANCE,  // half of it is 0
};

struct table_results {
    std::vector<double> p_lower, p_upper, p_two_sided, q_value;
    std::vector<int32_t> lower, upper;  // -1: none (NA); empty without an interval
    std::vector<uint8_t> change;        // item_change; empty without an interval
    std::vector<uint8_t> flags;         // item_flag bits
};

// The two tails of one item at ratio p (P(y' <= y) and P(y' >= y)) with the
// given iteration limit; false when a continued fraction did not converge.
bool item_tails(int32_t x, int32_t y, double p, int maxit, double *lower, double *upper);

// The column totals, the library sizes when none are given.
table_status column_totals(const int32_t *x, const int32_t *y, size_t n, int64_t *n1,
                           int64_t *n2);

// Whether the sizes and significance of `params` can give a table.
table_status check_table_params(const table_params &params);

// Fills *results for the n items; returns check_table_params's refusal, if
// any, without computing. Per-item failures are in results->flags.
table_status compute_table(const int32_t *x, const int32_t *y, size_t n,
                           const table_params &params, table_results *results);

// The message for a refusal (without the program's name or a newline).
// sizes_source says where the sizes came from ("from -diff", "column
// totals"); sig_word is the significance as the user wrote it (%g of it if
// null).
const char *table_status_text(char *buf, size_t size, table_status status,
                              const table_params &params, const char *sizes_source,
                              const char *sig_word);

#endif
