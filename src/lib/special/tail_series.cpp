#include "lib/special/tail_series.h"

#include <cmath>

#include "lib/special/exact_ratio.h"
#include "lib/special/exp_pair.h"

namespace quorvel::detail {

namespace {

#define QUORVEL_INLINE inline __attribute__((always_inline))

// The terms left after one of size `term` whose ratio to the next is c < 1
// are at most term c / (1 - c): the sum ends when that is below 2^-58 of it.
constexpr double SERIES_END = 0x1p-58;

template <bool F>
QUORVEL_INLINE series_result sum_of(double x, double y, const split_ratio &r, bool above, int max_terms) {
    // Each ratio is k c / d for whole k, d and the pair c: (x + y + i) q /
    // (y + i) above, (y - i) (1 / q) / (x + y - i) below.
    const double_pair c = above ? r.q : quotient(double_pair{1, 0}, r.q);
    const double k_step = above ? 1 : -1;
    double k = above ? x + y + 1 : y, d = above ? y + 1 : x + y;
    const int last = above ? max_terms : static_cast<int>(y < max_terms ? y : max_terms);
    // The term and the sum as pairs, left unnormalised (term_lo grows to
    // at most a few units of term_hi per hundred terms, exact enough), so
    // that each step's chain of operations stays short.
    double term_hi = 1, term_lo = 0, sum_hi = 0, sum_lo = 0;
    for (int m = 1; m <= last; m++) {
        const double_pair kc = exact_product_whole<F>(k, c.hi);
        const double kc_lo = kc.lo + k * c.lo;
        const double inverse = 1 / d;
        const double ratio = kc.hi * inverse;
        const double ratio_lo = (exact_remainder<F>(kc.hi, ratio, d) + kc_lo) * inverse;
        const double_pair t = exact_product<F>(term_hi, ratio);
        term_lo = term_lo * ratio + (t.lo + term_hi * ratio_lo);  // a short chain from term_lo
        term_hi = t.hi;
        const double_pair s = two_sum(sum_hi, term_hi);
        sum_hi = s.hi;
        sum_lo += s.lo + term_lo;
        if (ratio < 1) {
            const double left = term_hi * ratio, scale = sum_hi * (1 - ratio);
            if (left <= SERIES_END * scale)
                return {quick_two_sum(sum_hi, sum_lo), {term_hi, term_lo}, m, true, false};
            if (ratio > 0.18 && last - m > 20 && left <= SERIES_REST * scale)
                return {quick_two_sum(sum_hi, sum_lo), {term_hi, term_lo}, m, false, true};
        }
        k += k_step;
        d += k_step;
    }
    // Below, the terms end with m = y.
    return {quick_two_sum(sum_hi, sum_lo), {term_hi, term_lo}, last, !above && last == y, false};
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_FUSED 1
// The same where the processor has fused multiply-adds (the same values:
// only the exact products use them).
__attribute__((target("fma"))) series_result sum_fused(double x, double y, const split_ratio &r, bool above,
                                                       int max_terms) {
    return sum_of<true>(x, y, r, above, max_terms);
}
#endif

}  // namespace

series_result tail_series(double x, double y, const split_ratio &r, bool above, int max_terms) {
#ifdef QUORVEL_FUSED
    if (__builtin_cpu_supports("fma")) return sum_fused(x, y, r, above, max_terms);
#endif
    return sum_of<false>(x, y, r, above, max_terms);
}

series_side series_choice(double x, double y, double p, double q, bool above_direct, double max_terms) {
    const double inverse_p = 1 / p;
    const double mean = ((x + 1) * q) * inverse_p, variance = mean * inverse_p;
    // (None where neither y nor the standard deviation is within max_terms.)
    if (!(y <= max_terms || variance <= max_terms * max_terms)) return series_side::none;
    // Over m terms from y away from the mean the normal density falls by
    // exp(-((|z| + m / sd)^2 - z^2) / 2), z = (y - mean) / sd: by SERIES_REST
    // = 2^-9 at m = sd (sqrt(z^2 + 12.5) - |z|) = sqrt(gap^2 + 12.5
    // variance) - gap, gap = |y - mean|; then up to 20 more.
    const double gap = std::fabs(y - mean), gap2 = gap * gap;
    const double away = (std::sqrt(gap2 + 12.5 * variance) - gap) + 20;
    const double below = std::fmin(y, away), above = std::fmax(away, 6.24 * inverse_p + 20);
    if (gap2 > 9 * variance)  // |z| > 3
        return !above_direct && below <= 40 ? series_side::below : series_side::none;
    bool side_above = above_direct;
    if (gap2 <= variance) side_above = above < below;  // |z| <= 1
    if ((side_above ? above : below) > max_terms) return series_side::none;
    return side_above ? series_side::above : series_side::below;
}

}  // namespace quorvel::detail
