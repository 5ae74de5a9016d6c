// The public face of the library: checks the arguments, then calls the
// tails, the scans and the table statistics, which speak its types.
#include <quorvel/quorvel.hpp>

#include <cstdio>
#include <limits>
#include <new>
#include <system_error>

#include "lib/api/exception_status.h"
#include "lib/scan/conditional_scan.h"
#include "lib/scan/conditional_tails.h"
#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"
#include "lib/stats/normalisation.h"
#include "lib/stats/table_stats.h"

namespace quorvel {

namespace {

using namespace detail;

// Sizes that can give a ratio: ok or the refusal.
status check_size_values(double size1, double size2) {
    // Written as a negated comparison so that a NaN size fails it and comes back as negative_size;
    // size1 < 0 || size2 < 0 would let NaN through.
    if (!(size1 >= 0 && size2 >= 0)) return status::negative_size;
    // The sum is tested because it is the divisor of the ratio: 1e308 and 1e308 are each finite,
    // yet add up to infinity. An infinite size is refused here too.
    if (!(size1 + size2 <= std::numeric_limits<double>::max())) return status::size_overflow;
    // Zeros are tested one by one, so two empty libraries are reported as library 1.
    if (size1 == 0) return status::empty_library_1;
    if (size2 == 0) return status::empty_library_2;
    return status::ok;
}

}  // namespace

// Reduces the requested test to the kind that is computed, and writes *kind only when it returns
// ok. A negative binomial of dispersion 0 becomes the binomial test, because
// make_conditional_model divides by the dispersion to get its shapes.
status check_test(const test_spec &test, test_kind *kind) {
    switch (test.kind) {
    case test_kind::predictive:
    // The dispersion is not looked at for these two kinds, so no value of it is refused.
    case test_kind::binomial: *kind = test.kind; return status::ok;
    case test_kind::negative_binomial:
        // Shapes from 1e-10 to 1e10 at equal sizes: where the tails keep
        // their accuracy.
        if (!(test.dispersion == 0 || (test.dispersion >= 1e-10 && test.dispersion <= 1e10)))
            return status::bad_dispersion;
        *kind = test.dispersion == 0 ? test_kind::binomial : test_kind::negative_binomial;
        return status::ok;
    }
    return status::bad_dispersion;
}

// Runs the checks in the order count, sizes, test and stops at the first refusal, which becomes
// st. The four tails stay 0 unless all the checks pass, so read st before them.
test_tails_result test_tails(int32_t x, int32_t y, double size1, double size2,
                             const test_spec &test) {
    test_tails_result r{0, 0, 0, 0, status::ok};
    // Holds no value until check_test returns ok; the && chain below keeps it from being read
    // earlier.
    test_kind kind;
    if (x < 0 || y < 0) {
        r.st = status::bad_count;
    } else if ((r.st = check_size_values(size1, size2)) == status::ok &&
               (r.st = check_test(test, &kind)) == status::ok) {
        if (kind == test_kind::predictive) {
            // The ratio is formed in floating point from the sizes themselves, which need not be
            // whole numbers here, unlike the n1 and n2 of log_tails.
            const count_tails_result t = accurate_tails(x, y, size1 / (size1 + size2), true);
            r.lower = t.lower;
            r.upper = t.upper;
            r.log_lower = t.log_lower;
            r.log_upper = t.log_upper;
        } else {
            // For the negative binomial, sizes 4 and 1 with dispersion 0.5 have the geometric mean
            // 2, so the shapes are (4 / 2) / 0.5 = 4 and (1 / 2) / 0.5 = 1.
            const conditional_tails_result t =
                conditional_tails(x, y, make_conditional_model(kind, size1, size2, test.dispersion));
            r.lower = t.lower;
            r.upper = t.upper;
            r.log_lower = t.log_lower;
            r.log_upper = t.log_upper;
        }
    }
    return r;
}

// Both bounds stay -1 on a refusal. The predictive test goes to interval_at_sizes, the other two
// to conditional_scan.
interval_result test_interval(int32_t x, double significance, double size1, double size2,
                              const test_spec &test) {
    interval_result r{-1, -1, status::ok};
    test_kind kind;
    if (x < 0) return interval_result{-1, -1, status::bad_count};
    if ((r.st = check_size_values(size1, size2)) != status::ok) return r;
    if ((r.st = check_test(test, &kind)) != status::ok) return r;
    // The significance is not yet checked at this point: interval_at_sizes does that itself, after
    // repeating the count and size checks.
    if (kind == test_kind::predictive) return interval_at_sizes(x, significance, size1, size2);
    if ((r.st = check_significance(significance)) != status::ok) return r;
    const scan_result s = conditional_scan(
        x, significance, make_conditional_model(kind, size1, size2, test.dispersion));
    r.st = s.status;
    // Not the same as testing for ok: a scan can end in no_upper_bound with a lower bound found
    // and the upper one -1.
    if (has_bounds(s.status)) {
        // A lower bound of -1 can come with ok: no y is then significantly low. With x = 0 the
        // binomial p_lower is 1 for each y, so this is the result there.
        r.lower = s.lower;
        r.upper = s.upper;
    }
    return r;
}

// The assignment inside the condition stores the refusal of check_sizes, and && skips item_tails
// after one. A false return of item_tails becomes no_convergence.
tails_result tails(int32_t x, int32_t y, int64_t n1, int64_t n2, iterations rule) {
    tails_result r{0, 0, status::ok};
    if (x < 0 || y < 0) {
        r.st = status::bad_count;
    } else if ((r.st = check_sizes(n1, n2)) == status::ok &&
               !item_tails(x, y, library_split(n1, n2), rule, &r.lower, &r.upper)) {
        r.st = status::no_convergence;
    }
    return r;
}

// Takes no iterations rule, unlike tails: the logarithms come from accurate_tails.
log_tails_result log_tails(int32_t x, int32_t y, int64_t n1, int64_t n2) {
    log_tails_result r{0, 0, status::ok};
    if (x < 0 || y < 0) {
        r.st = status::bad_count;
    } else if ((r.st = check_sizes(n1, n2)) == status::ok) {
        const count_tails_result t = accurate_tails(x, y, library_split(n1, n2), true);
        r.log_lower = t.log_lower;
        r.log_upper = t.log_upper;
    }
    return r;
}

// Checks every count and the sizes before computing, so a refusal leaves lower, upper and *failed
// untouched. Items that did not converge do not change the status: the call returns ok and the
// caller must look at *failed.
status tails(const int32_t *x, const int32_t *y, size_t n, int64_t n1, int64_t n2,
             double *lower, double *upper, size_t *failed, int threads, iterations rule) {
    for (size_t i = 0; i < n; i++)
        if (x[i] < 0 || y[i] < 0) return status::bad_count;
    const status s = check_sizes(n1, n2);
    if (s != status::ok) return s;
    try {
        std::vector<uint8_t> flags(n, 0);
        // A thread count below 1 means one thread.
        compute_tails(x, y, n, library_split(n1, n2), threads < 1 ? 1 : threads, rule,
                      lower, upper, flags.data());
        *failed = 0;
        // Each nonzero flag counts as one failed item, whatever its value.
        for (uint8_t f : flags) *failed += f != 0;
    } catch (...) {
        // Called inside the handler, while the exception is still the current one; no exception
        // from the computation leaves this function.
        return exception_status();
    }
    return status::ok;
}

// As the overload above, but each item has its own pair of sizes. Counts and sizes are checked
// item by item, so bad sizes at item 0 are reported before a bad count at item 1; the other
// overload looks at all the counts first.
status tails(const int32_t *x, const int32_t *y, size_t n, const int64_t *n1, const int64_t *n2,
             double *lower, double *upper, size_t *failed, int threads, iterations rule) {
    for (size_t i = 0; i < n; i++) {
        if (x[i] < 0 || y[i] < 0) return status::bad_count;
        const status s = check_sizes(n1[i], n2[i]);
        if (s != status::ok) return s;
    }
    try {
        std::vector<uint8_t> flags(n, 0);
        compute_tails_per_item(x, y, n, n1, n2, threads < 1 ? 1 : threads, rule, lower, upper,
                               flags.data());
        *failed = 0;
        for (uint8_t f : flags) *failed += f != 0;
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

namespace {

// The interval of x at a checked ratio.
interval_result scanned_interval(int32_t x, double significance, const split_ratio &ratio,
                                 iterations rule) {
    // The ratio goes in twice: its p for the scan itself, and the whole split for the tail
    // functions that the scan calls.
    const scan_result s = interval_scan(x, significance, ratio.p, tails_at(rule, ratio));
    interval_result r{-1, -1, s.status};
    if (has_bounds(s.status)) {
        r.lower = s.lower;
        r.upper = s.upper;
    }
    return r;
}

}  // namespace

// The checks come before scanned_interval, which has none of its own and relies on a valid ratio.
interval_result interval(int32_t x, double significance, int64_t n1, int64_t n2,
                         iterations rule) {
    interval_result r{-1, -1, status::ok};
    if (x < 0) return interval_result{-1, -1, status::bad_count};
    if ((r.st = check_sizes(n1, n2)) != status::ok) return r;
    if ((r.st = check_significance(significance)) != status::ok) return r;
    return scanned_interval(x, significance, library_split(n1, n2), rule);
}

interval_result interval_at_sizes(int32_t x, double significance, double size1, double size2,
                                  iterations rule) {
    interval_result r{-1, -1, status::ok};
    if (x < 0) return interval_result{-1, -1, status::bad_count};
    // Same tests in the same order as check_size_values, so NaN is again reported as
    // negative_size.
    if (!(size1 >= 0 && size2 >= 0)) return interval_result{-1, -1, status::negative_size};
    if (!(size1 + size2 <= std::numeric_limits<double>::max()))
        return interval_result{-1, -1, status::size_overflow};
    if (size1 == 0) return interval_result{-1, -1, status::empty_library_1};
    if (size2 == 0) return interval_result{-1, -1, status::empty_library_2};
    if ((r.st = check_significance(significance)) != status::ok) return r;
    return scanned_interval(x, significance, library_split(size1, size2), rule);
}

// Fills *result in stages: library sizes, effective sizes, then statistics. After a refusal it may
// hold the earlier stages, and message can use its n1 and n2 to name the sizes at fault.
status compute_table(const int32_t *x, const int32_t *y, size_t n, const table_options &options,
                     table_result *result) {
    for (size_t i = 0; i < n; i++)
        if (x[i] < 0 || y[i] < 0) return status::bad_count;
    result->n1 = options.n1;
    result->n2 = options.n2;
    // Totals are counted from the columns only when both sizes are negative. If just one is, both
    // go on to check_sizes as given.
    if (options.n1 < 0 && options.n2 < 0) {
        const status s = column_totals(x, y, n, &result->n1, &result->n2);
        if (s != status::ok) return s;
    }
    // Covers counted totals as well as given ones. Options are checked only once the sizes pass,
    // so a size refusal wins over an option refusal.
    status s = check_sizes(result->n1, result->n2);
    if (s == status::ok) s = check_options(options);
    if (s != status::ok) return s;
    try {
        // A nonzero size1 means that the caller supplies both effective sizes; options.norm then
        // plays no part in choosing them.
        if (options.size1 != 0) {
            result->size1 = options.size1;
            result->size2 = options.size2;
            compute_statistics(x, y, n, options, result);
            return status::ok;
        }
        s = effective_sizes(x, y, n, result->n1, result->n2, options.norm, &result->size1,
                            &result->size2);
        if (s != status::ok) return s;
        compute_statistics(x, y, n, options, result);
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

std::string sizes_text(int64_t n1, int64_t n2, const char *sizes_source) {
    char sizes[160];
    // snprintf cuts the text to 159 characters and a terminator. The fixed words take 29 and two
    // 64-bit numbers at most 20 each, which leaves at least 90 for sizes_source. The casts match
    // %lld where int64_t is another type.
    std::snprintf(sizes, sizeof sizes, "library sizes n1 = %lld, n2 = %lld (%s)",
                  static_cast<long long>(n1), static_cast<long long>(n2), sizes_source);
    return sizes;
}

std::string message(status st, int64_t n1, int64_t n2, const char *sizes_source,
                    double significance) {
    // Used by the two significance messages only; returning it copies the characters into the
    // std::string, so the array may go out of scope.
    char text[400];
    const std::string sizes = sizes_text(n1, n2, sizes_source);
    // There is no default case: a value that no case names falls through to the return after the
    // switch.
    switch (st) {
    case status::ok: return "ok";
    case status::bad_count: return "a count is below 0";
    case status::negative_size: return sizes + ": a size is negative";
    case status::size_overflow: return sizes + ": their sum is too large";
    case status::empty_library_1: return sizes + ": library 1 is empty";
    case status::empty_library_2: return sizes + ": library 2 is empty";
    case status::bad_significance:
        std::snprintf(text, sizeof text,
                      "the significance %g is not a number greater than 0 and less than 1",
                      significance);
        return text;
    case status::tiny_significance:
        // The smallest subnormal, printed as 4.94066e-324, ends here: its half rounds to 0, and no
        // tail can be below 0.
        std::snprintf(text, sizeof text, "the significance %g is too small: half of it is 0",
                      significance);
        return text;
    case status::no_convergence: return "the continued fraction does not converge";
    case status::no_upper_bound: return "no upper bound up to 2147483647";
    case status::bad_ratio: return "the library ratio is outside [0, 1]";
    case status::bad_fdr:
        return "the false-discovery rate is not a number greater than 0 and less than 1";
    case status::bad_min_count: return "the minimum count is below 0";
    case status::out_of_memory: return "out of memory";
    case status::no_threads: return "cannot start the threads";
    case status::zero_upper_quartile:
        return sizes + ": the upper quartile of a library's counts is 0";
    case status::too_many_records: return "too many records: 2^32 or more";
    case status::order_needed:
        return "the trimmed mean of M values sums over the items in their order: it needs the items";
    case status::unsorted_pairs:
        return "the pairs are not distinct and ascending, or a pair has a count of 0";
    case status::bad_dispersion: return "the dispersion is not 0 or a number from 1e-10 to 1e10";
    case status::classic_needs_predictive:
        return "the classic iterations are those of the predictive test only";
    case status::empty_library: return "a library counts nothing";
    case status::one_library_groups:
        return "no group has two libraries: the dispersion cannot be estimated and must be given";
    case status::bad_groups: return "the libraries do not form two groups or more (numbered from 0, each of one library or more)";
    }
    return "unknown status";
}

}  // namespace quorvel
