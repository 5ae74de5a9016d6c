// e^r and products to twice the working precision, for the point
// probabilities of the tails summed as pairs (tail_series.h): a point
// probability rounded to one double is half a unit off already, as much as
// the whole error allowed for the tails of small counts.
#ifndef QUORVEL_EXP_PAIR_H
#define QUORVEL_EXP_PAIR_H

#include "lib/special/exact_sum.h"

namespace quorvel::detail {

// exp(j / 64) for j = -23 .. 23 (exp_pair.cpp).
extern const double_pair exp_sixty_fourths[47];

// a b for pairs, to about 2^-104 relative (the product of the lows left out).
template <bool F> inline double_pair product_pair(double_pair a, double_pair b) {
    const double_pair p = exact_product<F>(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// e^(r.hi + r.lo) for |r.hi| <= 0.36 (what is left of an exponent less a
// multiple of ln 2), to about 2^-64 relative: r = j / 64 + s, |s| <= 1/128
// + 2^-54, e^(j / 64) from the table and e^s = 1 + s + s^2 / 2 + ... + s^7 /
// 5040 (s^8 / 8! is below 2^-71), all but 1 + s in double (below 2^-15, so
// that its roundings are below 2^-66).
template <bool F> inline double_pair exp_pair(double_pair r) {
    const double j = (r.hi * 64 + ROUNDER) - ROUNDER;
    const double s = r.hi - j * (1.0 / 64);  // exact: within 1/128 of r.hi
    const double rest =
        (s * s) * (0.5 + s * (1.0 / 6 + s * (1.0 / 24 + s * (1.0 / 120 + s * (1.0 / 720 + s * (1.0 / 5040))))));
    // e^(s + r.lo) = e^s (1 + r.lo), r.lo s below 2^-62.
    const double_pair one = quick_two_sum(1, s);
    const double_pair e_s = quick_two_sum(one.hi, one.lo + ((rest + r.lo) + r.lo * s));
    return product_pair<F>(exp_sixty_fourths[static_cast<int>(j) + 23], e_s);
}

}  // namespace quorvel::detail

#endif
