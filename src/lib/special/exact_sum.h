// Sums and products of doubles kept exactly as the pair of their rounded
// value and its rounding error (Dekker 1971, "A floating-point technique
// for extending the available precision"; Knuth's TwoSum). The point
// probabilities need their deviances to a unit in the last place of the
// deviance itself, not of the large terms it is formed from.
// With -ffp-contract=off nothing here is fused, so the error terms are exact.
#ifndef QUORVEL_EXACT_SUM_H
#define QUORVEL_EXACT_SUM_H

namespace quorvel::detail {

// hi + lo, |lo| at most half a unit in the last place of hi.
struct double_pair {
    double hi, lo;
};

// a + b exactly.
inline double_pair two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a * b exactly (Veltkamp's split into halves of 26 bits; no overflow for
// |a|, |b| below 2^996).
inline double_pair two_product(double a, double b) {
    constexpr double split = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = split * a, cb = split * b;
    const double ahi = ca - (ca - a), alo = a - ahi;
    const double bhi = cb - (cb - b), blo = b - bhi;
    const double err = ((ahi * bhi - p) + ahi * blo + alo * bhi) + alo * blo;
    return {p, err};
}

// k * b exactly for a whole number k, as two_product: where |k| < 2^26 it
// is its own high half (the low one 0), so only b is split.
inline double_pair two_product_whole(double k, double b) {
    if (!(k < 0x1p26 && k > -0x1p26)) return two_product(k, b);
    constexpr double split = 134217729.0;  // 2^27 + 1
    const double p = k * b;
    const double cb = split * b;
    const double bhi = cb - (cb - b), blo = b - bhi;
    const double err = (k * bhi - p) + k * blo;
    return {p, err};
}

// The same products by a fused multiply-add where `fused` (in code compiled
// for processors that have it): the same pairs, the rounding error of an
// exact product being one number, in two operations instead of up to
// seventeen.
template <bool fused> inline double_pair exact_product(double a, double b) {
    if constexpr (fused) {
        const double p = a * b;
        return {p, __builtin_fma(a, b, -p)};
    } else {
        return two_product(a, b);
    }
}
template <bool fused> inline double_pair exact_product_whole(double k, double b) {
    if constexpr (fused)
        return exact_product<true>(k, b);
    else
        return two_product_whole(k, b);
}

// a - b d exactly, for b within a few units of a / d and whole d (the
// remainder of a quotient b = a / d rounded), by a fused multiply-add
// where `fused`.
template <bool fused> inline double exact_remainder(double a, double b, double d) {
    if constexpr (fused) {
        return __builtin_fma(-b, d, a);
    } else {
        const double_pair back = two_product_whole(d, b);
        return (a - back.hi) - back.lo;
    }
}

// a + b exactly, for |a| >= |b| (or a = 0).
inline double_pair quick_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// x + y for pairs, to about 2^-104 relative.
inline double_pair add(double_pair x, double_pair y) {
    const double_pair s = two_sum(x.hi, y.hi);
    return two_sum(s.hi, s.lo + (x.lo + y.lo));
}

inline double_pair negate(double_pair x) { return {-x.hi, -x.lo}; }

// ln 2 as a pair: LN2_HI has 32 significant bits, so k LN2_HI is exact
// for whole |k| < 2^21.
constexpr double LN2_HI = 0x1.62e42feep-1;
constexpr double LN2_LO = 0x1.a39ef35793c76p-33;

// Adding 1.5 * 2^52 to a double below 2^51 in size rounds it to a whole
// number (ties to even, as nearbyint does), which the low bits of the sum
// then hold.
constexpr double ROUNDER = 0x1.8p52;

}  // namespace quorvel::detail

#endif
