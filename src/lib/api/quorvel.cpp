// The public face of the library: checks the arguments, calls the table
// statistics and the scans, and turns their statuses into quorvel::status.
#include <quorvel/quorvel.hpp>

#include <cstdio>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"
#include "lib/stats/table_stats.h"

namespace quorvel {

namespace {

status from_table(table_status s) {
    switch (s) {
    case TABLE_OK: return status::ok;
    case TABLE_NEGATIVE_SIZE: return status::negative_size;
    case TABLE_SIZE_OVERFLOW: return status::size_overflow;
    case TABLE_EMPTY_LIBRARY_1: return status::empty_library_1;
    case TABLE_EMPTY_LIBRARY_2: return status::empty_library_2;
    case TABLE_BAD_SIGNIFICANCE: return status::bad_significance;
    case TABLE_TINY_SIGNIFICANCE: return status::tiny_significance;
    }
    return status::bad_significance;
}

table_status to_table(status s) {
    switch (s) {
    case status::negative_size: return TABLE_NEGATIVE_SIZE;
    case status::size_overflow: return TABLE_SIZE_OVERFLOW;
    case status::empty_library_1: return TABLE_EMPTY_LIBRARY_1;
    case status::empty_library_2: return TABLE_EMPTY_LIBRARY_2;
    case status::bad_significance: return TABLE_BAD_SIGNIFICANCE;
    case status::tiny_significance: return TABLE_TINY_SIGNIFICANCE;
    default: return TABLE_OK;
    }
}

int maxit_of(iterations rule) { return rule == iterations::classic ? MAXIT : MAXIT_EXTENDED; }

status check(int64_t n1, int64_t n2, bool interval, double significance, table_params *params) {
    params->n1 = n1;
    params->n2 = n2;
    params->interval = interval;
    params->significance = significance;
    return from_table(check_table_params(*params));
}

}  // namespace

tails_result tails(int32_t x, int32_t y, int64_t n1, int64_t n2, iterations rule) {
    tails_result r{0, 0, status::ok};
    table_params params;
    if (x < 0 || y < 0) {
        r.st = status::bad_count;
    } else if ((r.st = check(n1, n2, false, 0, &params)) == status::ok &&
               !item_tails(x, y, library_ratio(n1, n2), maxit_of(rule), &r.lower, &r.upper)) {
        r.st = status::no_convergence;
    }
    return r;
}

interval_result interval(int32_t x, double significance, int64_t n1, int64_t n2,
                         iterations rule) {
    interval_result r{-1, -1, status::ok};
    table_params params;
    if (x < 0) return interval_result{-1, -1, status::bad_count};
    if ((r.st = check(n1, n2, true, significance, &params)) != status::ok) return r;
    const scan_result s = interval_scan(x, significance, library_ratio(n1, n2),
                                        rule == iterations::classic ? betai_tails : extended_tails);
    if (s.status == SCAN_OK || s.status == SCAN_NO_UPPER_BOUND) {
        r.lower = s.lower;
        r.upper = s.upper;
        r.st = s.status == SCAN_OK ? status::ok : status::no_upper_bound;
    } else {
        r.st = status::no_convergence;
    }
    return r;
}

status compute_table(const int32_t *x, const int32_t *y, size_t n, const table_options &options,
                     table_result *result) {
    for (size_t i = 0; i < n; i++)
        if (x[i] < 0 || y[i] < 0) return status::bad_count;
    table_params params;
    params.threads = options.threads < 1 ? 1 : options.threads;
    params.classic = options.rule == iterations::classic;
    if (options.n1 < 0 && options.n2 < 0) {
        if (column_totals(x, y, n, &params.n1, &params.n2) != TABLE_OK)
            return status::size_overflow;
    } else {
        params.n1 = options.n1;
        params.n2 = options.n2;
    }
    params.interval = options.interval;
    params.significance = options.significance;
    result->n1 = params.n1;
    result->n2 = params.n2;
    table_results r;
    const table_status s = compute_table(x, y, n, params, &r);
    if (s != TABLE_OK) return from_table(s);
    result->p_lower = std::move(r.p_lower);
    result->p_upper = std::move(r.p_upper);
    result->p_two_sided = std::move(r.p_two_sided);
    result->q_value = std::move(r.q_value);
    result->lower = std::move(r.lower);
    result->upper = std::move(r.upper);
    result->calls.assign(r.change.size(), change::na);
    for (size_t i = 0; i < r.change.size(); i++) result->calls[i] = static_cast<change>(r.change[i]);
    result->flags = std::move(r.flags);
    return status::ok;
}

std::string message(status st, int64_t n1, int64_t n2, const char *sizes_source,
                    double significance) {
    char text[1024];
    switch (st) {
    case status::ok:
        return "ok";
    case status::bad_count:
        return "a count is below 0";
    case status::no_convergence:
        return "the continued fraction does not converge";
    case status::no_upper_bound:
        return "no upper bound up to 2147483647";
    default: {
        table_params params;
        params.n1 = n1;
        params.n2 = n2;
        params.significance = significance;
        return table_status_text(text, sizeof text, to_table(st), params, sizes_source, nullptr);
    }
    }
}

}  // namespace quorvel
