#include "lib/special/binomial_series.h"

#include <cmath>

#include "lib/special/exact_ratio.h"
#include "lib/special/exp_pair.h"

namespace quorvel::detail {

namespace {

#define QUORVEL_INLINE inline __attribute__((always_inline))

// The terms left after one of size `term` whose ratio to the next is c < 1
// are at most term c / (1 - c): the sum ends when that is below 2^-58 of it.
constexpr double BINOMIAL_END = 0x1p-58;

// Where the terms left are below this share of the sum (the ratio below 1,
// so that every term to come is smaller), the rest is summed in double, two
// terms from one division: a term is then off by about a unit for each
// term since, and the terms that count in the rest, its first few sds (an
// sd is 22 terms at most here), leave it off by below a tenth of a unit of
// the sum (at 2^-6 the worst over 4000 random points of the region
// "small", seed 11, rose from 0.86 units to 0.98).
constexpr double BINOMIAL_IN_DOUBLE = 0x1p-9;

// B = sum over j of T_j, T_(j + 1) = T_j k_j c / d_j, k_j = k - j, d_j =
// d + j, for whole k, d and the pair c.
template <bool F>
QUORVEL_INLINE binomial_sum sum_of(double k, double d, double_pair c, int max_terms) {
    // The term and the sum as pairs, left unnormalised (term_lo grows to
    // at most a few units of term_hi per hundred terms), so that each
    // step's chain of operations stays short.
    double term_hi = 1, term_lo = 0, sum_hi = 1, sum_lo = 0;
    int j = 0;
    for (; j < max_terms; j++) {
        if (k <= 0) return {quick_two_sum(sum_hi, sum_lo), true};  // the terms end
        const double_pair kc = exact_product_whole<F>(k, c.hi);
        const double kc_lo = kc.lo + k * c.lo;
        const double inverse = 1 / d;
        const double ratio = kc.hi * inverse;
        const double ratio_lo = (exact_remainder<F>(kc.hi, ratio, d) + kc_lo) * inverse;
        const double_pair t = exact_product<F>(term_hi, ratio);
        term_lo = term_lo * ratio + (t.lo + term_hi * ratio_lo);
        term_hi = t.hi;
        const double_pair s = two_sum(sum_hi, term_hi);
        sum_hi = s.hi;
        sum_lo += s.lo + term_lo;
        k -= 1;
        d += 1;
        if (ratio < 1) {
            const double left = term_hi * ratio, scale = sum_hi * (1 - ratio);
            if (left <= BINOMIAL_END * scale) return {quick_two_sum(sum_hi, sum_lo), true};
            if (left <= BINOMIAL_IN_DOUBLE * scale) break;
        }
    }
    // The rest in double, two terms a step from one division (sum_hi no
    // longer moves).
    double term = term_hi + term_lo, rest = 0;
    const double limit = BINOMIAL_END * sum_hi;
    for (j++; j < max_terms; j += 2) {
        if (k <= 0) return {quick_two_sum(sum_hi, sum_lo + rest), true};
        // (c rounded to c.hi enters the i-th term here as (c.hi / c)^i, off
        // by at most i / 2 units; the terms that count, the first few sds,
        // 60 at most, leave the rest off by at most 30 units of itself, and
        // the rest is below 2^-9 of the sum: a sixteenth of a unit of it.)
        const double inverse = 1 / (d * (d + 1));
        const double r1 = ((k * c.hi) * (d + 1)) * inverse;
        const double r2 = (((k - 1) * c.hi) * d) * inverse;
        const double t1 = term * r1, t2 = t1 * r2;
        rest = (rest + t1) + t2;
        term = t2;
        k -= 2;
        d += 2;
        if (t2 * r2 <= limit * (1 - r2)) return {quick_two_sum(sum_hi, sum_lo + rest), true};
    }
    return {quick_two_sum(sum_hi, sum_lo + rest), k <= 0};
}

// a / b as a pair, for whole a, b below 2^53.
template <bool F> QUORVEL_INLINE double_pair whole_quotient(double a, double b) {
    const double h = a / b;
    return {h, exact_remainder<F>(a, h, b) / b};
}

template <bool F>
QUORVEL_INLINE binomial_sum series_of(double x, double y, const split_ratio &r, bool above, int max_terms) {
    const double_pair p{r.p, r.p_lo};
    const double n = x + y + 1;
    const double_pair c = above ? quotient(r.q, p) : quotient(p, r.q);
    binomial_sum b = above ? sum_of<F>(x, y + 2, c, max_terms) : sum_of<F>(y, x + 2, c, max_terms);
    const double_pair scale = whole_quotient<F>(n, above ? y + 1 : x + 1);
    const double_pair first = above ? product_pair<F>(c, scale) : scale;
    b.sum = product_pair<F>(first, b.sum);
    if (!above) b.sum = add(b.sum, double_pair{-1, 0});
    return b;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_FUSED 1
// The same where the processor has fused multiply-adds (the same values:
// only the exact products use them).
__attribute__((target("fma"))) binomial_sum series_fused(double x, double y, const split_ratio &r, bool above,
                                                         int max_terms) {
    return series_of<true>(x, y, r, above, max_terms);
}
#endif

}  // namespace

binomial_sum binomial_series(double x, double y, const split_ratio &r, bool above, int max_terms) {
#ifdef QUORVEL_FUSED
    if (__builtin_cpu_supports("fma")) return series_fused(x, y, r, above, max_terms);
#endif
    return series_of<false>(x, y, r, above, max_terms);
}

binomial_choice binomial_side(double x, double y, double p, double q) {
    const double n = x + y + 1, variance = (n * p) * q;
    // The starts' distances from the means n p and n q, x + 1 - n p = 1 -
    // (y + 1 - n q): in sds, z and about -z.
    const double gap_below = (x + 1) - n * p, gap_above = 1 - gap_below;
    auto terms = [&](double gap, double cap) {
        const double m = (std::sqrt(gap * gap + 80 * variance) - gap) + 10;
        return m < cap ? m : cap;
    };
    // Within one sd of the mean both tails are above about a sixth, and
    // one minus the other loses nothing: the side with fewer terms. Further
    // out, the smaller tail's (one minus the larger, summed to 2^-58 of
    // itself, would lose the smaller's digits).
    if (gap_below * gap_below <= variance) {
        const double below = terms(gap_below, y + 1), above = terms(gap_above, x + 1);
        return above < below ? binomial_choice{true, above} : binomial_choice{false, below};
    }
    return gap_below > 0 ? binomial_choice{false, terms(gap_below, y + 1)}
                         : binomial_choice{true, terms(gap_above, x + 1)};
}

}  // namespace quorvel::detail
