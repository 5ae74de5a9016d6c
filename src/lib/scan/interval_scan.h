// The interval of counts in library 2 that are not significant, given the
// count x in library 1: the lower bound is the last k whose lower tail L(k)
// is below half the significance, the upper bound the first k whose upper
// tail U(k) is.
#ifndef QUORVEL_INTERVAL_SCAN_H
#define QUORVEL_INTERVAL_SCAN_H

#include <cstdint>

#include "lib/special/incomplete_beta.h"
#include "lib/special/tail_bound.h"
#include "lib/scan/tails.h"

enum scan_status {
    SCAN_OK = 0,
    SCAN_BETA_FAILED,        // a betai call failed; see beta
    SCAN_NO_UPPER_BOUND,     // U(k) stays at or above the threshold up to INT32_MAX
    SCAN_BAD_SIGNIFICANCE,   // not a number, or 0 or less: no tail is ever below half of it
    SCAN_TINY_SIGNIFICANCE,  // so small that half of it is 0
    SCAN_EMPTY_LIBRARY,      // p = 0 and significance <= 2: U(k) is 1 for every k
};

struct scan_result {
    int32_t lower;  // -1: no lower bound
    int32_t upper;  // -1 with SCAN_NO_UPPER_BOUND (lower is still the last
                    // k up to INT32_MAX whose L(k) is below the threshold)
    scan_status status;
    beta_status beta;  // with SCAN_BETA_FAILED
};

// The tails a scan evaluates, and the relative error bound of their
// fractions (tail_bound.h) that the fast scan's certificates rely on. A
// parameter, so that other evaluations of the same tails can be scanned and
// tests can inject defects.
struct tail_model {
    beta_result (*lower)(const void *context, int32_t x, int32_t k, double p);
    beta_result (*upper)(const void *context, int32_t x, int32_t k, double p);
    double (*error_bound)(const void *context, double a, double b, double x);
    const void *context;
    // Calls can fail to converge for counts that occur: the fast scan then
    // checks the hard calls it would skip (as the definition evaluates
    // them all, one failure anywhere is the scan's failure).
    bool may_fail;
};

namespace betai_model {
inline beta_result lower(const void *, int32_t x, int32_t k, double p) { return lower_tail(x, k, p); }
inline beta_result upper(const void *, int32_t x, int32_t k, double p) { return upper_tail(x, k, p); }
inline double error_bound(const void *, double a, double b, double x) {
    return fraction_error_bound(a, b, x);
}
inline beta_result lower_extended(const void *, int32_t x, int32_t k, double p) {
    return lower_tail(x, k, p, MAXIT_EXTENDED);
}
inline beta_result upper_extended(const void *, int32_t x, int32_t k, double p) {
    return upper_tail(x, k, p, MAXIT_EXTENDED);
}
inline double error_bound_extended(const void *, double a, double b, double x) {
    return fraction_error_bound(a, b, x, MAXIT_EXTENDED);
}
}  // namespace betai_model

// The tails as quorvel evaluates them: betai with its iteration limit.
inline constexpr tail_model betai_tails{&betai_model::lower, &betai_model::upper,
                                        &betai_model::error_bound, nullptr, true};

// The same tails with the extended limit, which every call with counts up
// to 2^31 converges within: the same values wherever the classic limit
// converges, and values where it does not.
inline constexpr tail_model extended_tails{&betai_model::lower_extended,
                                           &betai_model::upper_extended,
                                           &betai_model::error_bound_extended, nullptr, false};

// k = 0, 1, 2, ... step by step, two betai calls a step, until U(k) falls
// below the threshold. This is the definition of the result; it ends with
// SCAN_NO_UPPER_BOUND rather than let k overflow.
scan_result scan_step_by_step(int32_t x, double significance, double p,
                              const tail_model &tails = betai_tails);

// The same result, found by searching for the crossings and stepping only
// where rounding can decide them.
// A hint (the result for a nearby x, with its x) lets the search start
// next to the crossings instead of from k = 0; the result is the same. It is
// used only with tails that cannot fail, whose scan need not walk the first
// counts one by one.
struct scan_hint {
    int32_t x;
    scan_result r;
};
scan_result scan_fast(int32_t x, double significance, double p,
                      const tail_model &tails = betai_tails, const scan_hint *hint = nullptr);

// Why a scan at this significance could never end for a ratio p in [0, 1]
// (SCAN_BAD_SIGNIFICANCE, SCAN_TINY_SIGNIFICANCE, SCAN_EMPTY_LIBRARY), or
// SCAN_OK.
scan_status scan_refusal(double significance, double p);

// What the interval mode runs: a ratio outside [0, 1] (or not a number)
// fails as the first step of the scan would; a scan that could never end
// is refused before it starts; anything else is scanned.
scan_result interval_scan(int32_t x, double significance, double p,
                          const tail_model &tails = betai_tails, const scan_hint *hint = nullptr);

#endif
