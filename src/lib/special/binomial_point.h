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

// A success probability p + p_lo in (0, 1) and its complement q = q.hi +
// q.lo, both to twice the working precision: 1 - p rounded loses up to
// half a unit of q, which a count near 2^31 turns into a relative error of
// 1e-12 in its tails, and a ratio of library sizes rounded to one double
// loses the digits of the smaller share (all of them at n1 / n2 = 1e16).
// split(p) takes the double p as exact (p_lo = 0, q = 1 - p exactly);
// library_split (library_ratio.h) forms both shares from the sizes.
// Evaluations of many counts at one ratio may carry ln p and ln q as
// pairs too (split_with_logs), which spares each point probability of
// small counts its two logarithms.
struct split_ratio {
    double p;  // the double nearest the ratio (the one the classic rule takes)
    double_pair q;
    double_pair log_p{}, log_q{};
    double ln_p = 0;  // std::log(p), as a point probability's logarithm adds it
    bool has_logs = false;
    double p_lo = 0;  // the exact ratio less p
};
inline split_ratio split(double p) { return {p, two_sum(1.0, -p)}; }
// The same with the logarithms, for p in (0, 1) (else as split).
split_ratio split_with_logs(double p);
// A split ratio given its logarithms (for p in (0, 1); else unchanged).
split_ratio with_logs(split_ratio r);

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
    double mantissa_lo;  // the rest of it: mantissa + mantissa_lo to about 2^-63
    int exponent;
    // What the logarithm is formed from, for point_log: ln g = e where
    // from_table, else ln p + e + ln sqrt(ratio / (2 pi)) (ratio 0: no
    // such term).
    double_pair e;
    double ratio;
    bool from_table;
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
// Where the processor has fused multiply-adds, its exact products use them
// (fused = false: never, for the tests; the values are the same).
point_probability negative_binomial_point(double x, double y, const split_ratio &r,
                                          bool with_log = true, bool fused = true);
// The logarithm of g, as with_log forms it, for a g formed without it.
double point_log(const point_probability &g, const split_ratio &r);

}  // namespace quorvel::detail

#endif
