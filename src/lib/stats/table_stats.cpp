#include "lib/stats/table_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "lib/scan/interval_scan.h"
#include "text/messages.h"
#include "util/parallel.h"
#include "lib/stats/qvalue.h"
#include "lib/scan/tails.h"

namespace {

constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// The interval of one distinct x.
struct x_interval {
    int32_t x;
    scan_result r;
};

// Tables of real counts repeat their (x, y) pairs many times: each thread
// keeps the tails of the pairs it saw last in a small direct-mapped cache.
struct tails_entry {
    uint64_t key = UINT64_MAX;  // (x << 32) | y; no pair has this key
    double lower, upper;
    bool ok;
};
constexpr int TAILS_CACHE_BITS = 12;

inline uint64_t pair_key(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(x) << 32) | static_cast<uint32_t>(y);
}
inline size_t pair_slot(uint64_t key, int bits) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void compute_tails(const int32_t *x, const int32_t *y, size_t n, double p, int threads,
                   int maxit, table_results *r) {
    parallel_for(n, threads, [&](size_t b, size_t e) {
        std::vector<tails_entry> cache(size_t{1} << TAILS_CACHE_BITS);
        for (size_t i = b; i < e; i++) {
            const uint64_t key = pair_key(x[i], y[i]);
            tails_entry &c = cache[pair_slot(key, TAILS_CACHE_BITS)];
            if (c.key != key) {
                c.ok = item_tails(x[i], y[i], p, maxit, &c.lower, &c.upper);
                c.key = key;
            }
            if (c.ok) {
                r->p_lower[i] = c.lower;
                r->p_upper[i] = c.upper;
                r->p_two_sided[i] = std::min(1.0, 2.0 * std::min(c.lower, c.upper));
            } else {
                r->p_lower[i] = r->p_upper[i] = r->p_two_sided[i] = NA;
                r->flags[i] |= ITEM_TAILS_FAILED;
            }
        }
    });
}

void compute_intervals(const int32_t *x, const int32_t *y, size_t n, double p,
                       const table_params &params, table_results *r) {
    std::vector<int32_t> xs(x, x + n);
    parallel_sort(xs, params.threads);
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<x_interval> intervals(xs.size());
    // Scans differ widely in cost: hand them out a run of neighbouring x at
    // a time, each scan starting from its neighbour's bounds.
    const tail_model &tails = params.classic ? betai_tails : extended_tails;
    const size_t run = 32;
    parallel_each((xs.size() + run - 1) / run, params.threads, [&](size_t c) {
        const size_t end = std::min(xs.size(), (c + 1) * run);
        for (size_t j = c * run; j < end; j++) {
            const bool first = j == c * run;  // the first of a run has no neighbour
            const scan_hint hint = first ? scan_hint{} : scan_hint{xs[j - 1], intervals[j - 1].r};
            intervals[j] = {xs[j], interval_scan(xs[j], params.significance, p, tails,
                                                 first ? nullptr : &hint)};
        }
    });
    r->lower.resize(n);
    r->upper.resize(n);
    r->change.resize(n);
    parallel_for(n, params.threads, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
            const scan_result &s =
                std::lower_bound(intervals.begin(), intervals.end(), x[i],
                                 [](const x_interval &a, int32_t v) { return a.x < v; })
                    ->r;
            if (s.status != SCAN_OK && s.status != SCAN_NO_UPPER_BOUND) {
                r->lower[i] = r->upper[i] = -1;
                r->change[i] = CHANGE_NA;
                r->flags[i] |= ITEM_SCAN_FAILED;
                continue;
            }
            r->lower[i] = s.lower;
            r->upper[i] = s.upper;
            if (s.status == SCAN_NO_UPPER_BOUND) r->flags[i] |= ITEM_NO_UPPER_BOUND;
            r->change[i] = s.lower >= 0 && y[i] <= s.lower                        ? CHANGE_DOWN
                           : s.status == SCAN_OK && int64_t{y[i]} > int64_t{s.upper} ? CHANGE_UP
                                                                                   : CHANGE_NONE;
        }
    });
}

}  // namespace

bool item_tails(int32_t x, int32_t y, double p, int maxit, double *lower, double *upper) {
    const beta_result L = lower_tail(x, y, p, maxit);
    *lower = L.value;
    *upper = 1;  // P(y' >= 0)
    bool ok = L.status == BETA_OK;
    if (y > 0) {
        const beta_result U = upper_tail(x, y - 1, p, maxit);
        ok = ok && U.status == BETA_OK;
        *upper = U.value;
    }
    return ok;
}

table_status column_totals(const int32_t *x, const int32_t *y, size_t n, int64_t *n1,
                           int64_t *n2) {
    int64_t a = 0, b = 0;
    for (size_t i = 0; i < n; i++)
        if (__builtin_add_overflow(a, int64_t{x[i]}, &a) ||
            __builtin_add_overflow(b, int64_t{y[i]}, &b))
            return TABLE_SIZE_OVERFLOW;
    *n1 = a;
    *n2 = b;
    return TABLE_OK;
}

table_status check_table_params(const table_params &params) {
    int64_t total;
    if (params.n1 < 0 || params.n2 < 0) return TABLE_NEGATIVE_SIZE;
    if (__builtin_add_overflow(params.n1, params.n2, &total)) return TABLE_SIZE_OVERFLOW;
    if (params.n1 == 0) return TABLE_EMPTY_LIBRARY_1;
    if (params.n2 == 0) return TABLE_EMPTY_LIBRARY_2;
    if (params.interval) {
        if (!(params.significance > 0 && params.significance < 1)) return TABLE_BAD_SIGNIFICANCE;
        if (!(params.significance / 2.0 > 0)) return TABLE_TINY_SIGNIFICANCE;
    }
    return TABLE_OK;
}

table_status compute_table(const int32_t *x, const int32_t *y, size_t n,
                           const table_params &params, table_results *r) {
    const table_status refused = check_table_params(params);
    if (refused != TABLE_OK) return refused;
    const double p = library_ratio(params.n1, params.n2);
    r->p_lower.assign(n, 0);
    r->p_upper.assign(n, 0);
    r->p_two_sided.assign(n, 0);
    r->q_value.assign(n, NA);
    r->flags.assign(n, 0);
    compute_tails(x, y, n, p, params.threads, params.classic ? MAXIT : MAXIT_EXTENDED, r);
    if (params.interval) compute_intervals(x, y, n, p, params, r);
    if (!params.qvalues) return TABLE_OK;
    std::unique_ptr<bool[]> has(new bool[n ? n : 1]);
    for (size_t i = 0; i < n; i++) has[i] = !(r->flags[i] & ITEM_TAILS_FAILED);
    bh_qvalues(r->p_two_sided.data(), has.get(), n, r->q_value.data(), params.threads);
    return TABLE_OK;
}

const char *table_status_text(char *buf, size_t size, table_status status,
                              const table_params &params, const char *sizes_source,
                              const char *sig_word) {
    char sizes[128], sig[40];
    std::snprintf(sizes, sizeof sizes, "library sizes n1 = %lld, n2 = %lld (%s)",
                  static_cast<long long>(params.n1), static_cast<long long>(params.n2),
                  sizes_source);
    if (!sig_word) {
        std::snprintf(sig, sizeof sig, "%g", params.significance);
        sig_word = sig;
    }
    switch (status) {
    case TABLE_OK:
        std::snprintf(buf, size, "%s", sizes);
        break;
    case TABLE_NEGATIVE_SIZE:
        std::snprintf(buf, size, "%s: a size is negative", sizes);
        break;
    case TABLE_SIZE_OVERFLOW:
        std::snprintf(buf, size, "%s: their sum is too large", sizes);
        break;
    case TABLE_EMPTY_LIBRARY_1:
    case TABLE_EMPTY_LIBRARY_2:
        empty_library_text(buf, size, sizes, status == TABLE_EMPTY_LIBRARY_1 ? 1 : 2, nullptr);
        break;
    case TABLE_BAD_SIGNIFICANCE:
        bad_significance_text(buf, size, sig_word, true);
        break;
    case TABLE_TINY_SIGNIFICANCE:
        tiny_significance_text(buf, size, sig_word);
        break;
    }
    return buf;
}
