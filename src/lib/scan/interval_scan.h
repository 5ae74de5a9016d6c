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

namespace quorvel::detail {

struct scan_result {
    int32_t lower;  // -1: no lower bound
    int32_t upper;  // -1 with status::no_upper_bound (lower is still the last
                    // k up to INT32_MAX whose L(k) is below the threshold)
    // ok; no_upper_bound (U(k) stays at or above the threshold up to
    // INT32_MAX); a failed betai call's status (no_convergence, bad_ratio);
    // or a refusal: bad_significance (not a number, or 0 or less: no tail is
    // ever below half of it), tiny_significance (half of it is 0),
    // empty_library_1 (p = 0 and significance <= 2: U(k) is 1 for every k).
    quorvel::status status;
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
    // Whether U(k) is computed directly (not as one minus a fraction) at
    // this k, for tails that are not betai's; null: betai's rule.
    bool (*upper_direct)(int32_t x, int64_t k, double p) = nullptr;
    // For betai's tails: the iteration limit of their betacf calls, so that
    // the fast scan can check many calls' convergence at once
    // (fraction_iterations.h) instead of evaluating each tail; 0: evaluate
    // each call through `lower` and `upper`.
    int fraction_maxit = 0;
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
                                        &betai_model::error_bound, nullptr, true, nullptr,
                                        MAXIT};

// The same tails with the extended limit, which every call with counts up
// to 2^31 converges within: the same values wherever the classic limit
// converges, and values where it does not.
inline constexpr tail_model extended_tails{&betai_model::lower_extended,
                                           &betai_model::upper_extended,
                                           &betai_model::error_bound_extended, nullptr, false};

// The context, where not null, is the split_ratio of p.
namespace accurate_model {
inline beta_result lower(const void *context, int32_t x, int32_t k, double p) {
    return accurate_lower_tail(x, k, p, static_cast<const split_ratio *>(context));
}
inline beta_result upper(const void *context, int32_t x, int32_t k, double p) {
    return accurate_upper_tail(x, k, p, static_cast<const split_ratio *>(context));
}
inline double error_bound(const void *, double, double, double) { return count_tails_error_bound(); }
inline bool upper_direct(int32_t x, int64_t k, double p) {
    return above_is_direct(static_cast<double>(x), static_cast<double>(k), p);
}
}  // namespace accurate_model

// The tails the library computes by default (tails.h): both from one
// evaluation, accurate at every depth.
inline constexpr tail_model accurate_scan_tails{&accurate_model::lower, &accurate_model::upper,
                                                &accurate_model::error_bound, nullptr, false,
                                                &accurate_model::upper_direct};

// The tails a rule evaluates.
inline const tail_model &tails_of(iterations rule) {
    return rule == iterations::classic ? betai_tails : accurate_scan_tails;
}

// The same, the accurate tails at the ratio r (to twice the precision;
// scanned with p = r.p), which must outlive the model.
inline tail_model tails_at(iterations rule, const split_ratio &r) {
    tail_model m = tails_of(rule);
    if (rule != iterations::classic) m.context = &r;
    return m;
}

// k = 0, 1, 2, ... step by step, two betai calls a step, until U(k) falls
// below the threshold. This is the definition of the result; it ends with
// status::no_upper_bound rather than let k overflow.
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
// (status::bad_significance, status::tiny_significance, status::empty_library_1), or
// status::ok.
status scan_refusal(double significance, double p);

// What the interval mode runs: a ratio outside [0, 1] (or not a number)
// fails as the first step of the scan would; a scan that could never end
// is refused before it starts; anything else is scanned.
scan_result interval_scan(int32_t x, double significance, double p,
                          const tail_model &tails = betai_tails, const scan_hint *hint = nullptr);

}  // namespace quorvel::detail

#endif
