// Binomial and negative binomial point probabilities in the saddle-point
// form: a deviance (never a difference of large log-gamma values) and the
// remainders of Stirling's series.
#ifndef QUORVEL_BINOMIAL_POINT_H
#define QUORVEL_BINOMIAL_POINT_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "lib/special/exact_sum.h"

namespace quorvel::detail {

// A success probability p in (0, 1) with q = 1 - p exactly (q.hi + q.lo):
// 1 - p rounded loses up to half a unit of q, which a count near 2^31 turns
// into a relative error of 1e-12 in its tails.
struct split_ratio {
    double p;
    double_pair q;
};
inline split_ratio split(double p) { return {p, two_sum(1.0, -p)}; }

// ln n! - ((n + 1/2) ln n - n + ln sqrt(2 pi)) for whole n >= 1.
double stirling_remainder(double n);

// k ln(k / m) + m - k for whole k >= 0 and m > 0, to about a unit in the
// last place of the result.
double_pair deviance(double k, double_pair m);

// The negative binomial point probability of a count y given x:
// g = C(x + y, y) p^(x + 1) q^y = p b(x; x + y, p), and its logarithm
// (finite where g itself is below the double range; 0 unless with_log).
struct point_probability {
    double value;
    double log;
    // value = mantissa 2^exponent, with the mantissa in the double range
    // where value itself is not.
    double mantissa;
    int exponent;
};

// m 2^e, as std::ldexp rounds it (once, to nearest): a product with the
// power of two, exact but where it is subnormal, where that power is a
// normal number (and without ldexp's call, a tenth of a tail's time).
inline double times_power_of_two(double m, int e) {
    if (e < -1022 || e > 1023) return std::ldexp(m, e);
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return m * power;
}
point_probability negative_binomial_point(double x, double y, const split_ratio &r,
                                          bool with_log = true);

}  // namespace quorvel::detail

#endif
