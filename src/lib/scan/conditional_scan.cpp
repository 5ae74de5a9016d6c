#include "lib/scan/conditional_scan.h"

#include <algorithm>
#include <cmath>

namespace quorvel::detail {

namespace {

constexpr int64_t KMAX = INT32_MAX;

// L(k) = p_lower(x, k), rising in k; U(k) = p_upper(x, k + 1), falling:
// the first k with U(k) below the threshold is the first y = k + 1 that is
// significantly high, so k is the last y that is not.
struct conditional_tails_at {
    const conditional_model &m;
    int32_t x;
    double lower(int64_t k) const { return conditional_tails(x, k, m).lower; }
    double upper(int64_t k) const { return conditional_tails(x, k + 1, m).upper; }
};

// A computed value v within relative error eta of its exact value T (and
// an absolute error of a few units of the smallest subnormal): every value
// computed where the exact tail is at least T is at least below(v), every
// one where it is at most T at most above(v).
struct certifier {
    double threshold, eta;
    static constexpr double ABSOLUTE = 0x1p-1070;
    // Computed at or above the threshold wherever the exact tail is >= T.
    bool not_below_beyond(double v) const { return v * (1 - eta) / (1 + eta) - ABSOLUTE >= threshold; }
    // Computed below the threshold wherever the exact tail is <= T.
    bool below_beyond(double v) const { return v * (1 + eta) / (1 - eta) + ABSOLUTE < threshold; }
};

// For a falling f: the first k in [0, KMAX] with f(k) computed below the
// threshold, KMAX + 1 if none.
template <class F> int64_t first_below(F f, const certifier &c) {
    int64_t lo = -1;        // f(j) computed not below for every j <= lo
    int64_t hi = KMAX + 1;  // f(j) computed below for every j >= hi, or undecided at hi
    for (int64_t step = 1;; step *= 2) {
        const int64_t k = std::min(KMAX, lo + step);
        const double v = f(k);
        if (!c.not_below_beyond(v)) {
            hi = k;
            break;
        }
        lo = k;
        if (k == KMAX) return KMAX + 1;
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        const double v = f(mid);
        if (c.not_below_beyond(v))
            lo = mid;
        else
            hi = mid;
    }
    // Nothing certifies the steps from lo + 1 on: walk them.
    for (int64_t k = lo + 1; k <= KMAX; k++)
        if (f(k) < c.threshold) return k;
    return KMAX + 1;
}

// For a rising f: the last k in [0, KMAX] with f(k) computed below the
// threshold, -1 if none.
template <class F> int64_t last_below(F f, const certifier &c) {
    int64_t lo = -1;  // f(j) computed below for every j <= lo
    int64_t hi = -1;  // f(j) computed not below for every j >= hi, or undecided at hi
    for (int64_t step = 1;; step *= 2) {
        const int64_t k = std::min(KMAX, lo + step);
        const double v = f(k);
        if (!c.below_beyond(v)) {
            hi = k;
            break;
        }
        lo = k;
        if (k == KMAX) return KMAX;
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        const double v = f(mid);
        if (c.below_beyond(v))
            lo = mid;
        else
            hi = mid;
    }
    // Walk on from lo + 1 until a value certifies every later one.
    int64_t last = lo;
    for (int64_t k = lo + 1; k <= KMAX; k++) {
        const double v = f(k);
        if (v < c.threshold) last = k;
        if (c.not_below_beyond(v)) break;
    }
    return last;
}

}  // namespace

scan_result conditional_scan(int32_t x, double significance, const conditional_model &m) {
    const status refusal = scan_refusal(significance, 0.5);
    if (refusal != status::ok) return scan_result{-1, -1, refusal};
    const conditional_tails_at t{m, x};
    const certifier c{significance / 2.0, conditional_error_bound(m)};
    const int64_t upper = first_below([&](int64_t k) { return t.upper(k); }, c);
    const int64_t lower = last_below([&](int64_t k) { return t.lower(k); }, c);
    if (upper > KMAX) return scan_result{static_cast<int32_t>(lower), -1, status::no_upper_bound};
    return scan_result{static_cast<int32_t>(lower), static_cast<int32_t>(upper), status::ok};
}

}  // namespace quorvel::detail
