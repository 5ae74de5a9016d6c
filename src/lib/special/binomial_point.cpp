// Binomial point probabilities in the saddle-point form of C. Loader (2000),
// "Fast and accurate computation of binomial probabilities":
//   b(k; n, p) = exp(d(n) - d(k) - d(n - k) - D(k, n p) - D(n - k, n q))
//                * sqrt(n / (2 pi k (n - k))),
// d the remainder of Stirling's series for ln n! and D(k, m) = k ln(k / m)
// + m - k the deviance of the count k from its mean m. The large terms of
// ln n! cancel on paper, so nothing of their size is ever formed; the
// deviance is summed from its series in v = (k - m) / (k + m) near the mean
// and from one logarithm elsewhere, with n p, n q and k - m carried exactly.
#include "lib/special/binomial_point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel::detail {

namespace {

// d(n) for n = 0 .. 64, from mpmath at 300 bits (tests/tools/stirling_table.py).
constexpr int STIRLING_TABLE_MAX = 64;
constexpr double stirling_table[STIRLING_TABLE_MAX + 1] = {
    0.0,  // n = 0: not used
    0.08106146679532726,
    0.0413406959554093,
    0.02767792568499834,
    0.020790672103765093,
    0.016644691189821193,
    0.013876128823070748,
    0.01189670994589177,
    0.010411265261972096,
    0.009255462182712733,
    0.00833056343336287,
    0.007573675487951841,
    0.00694284010720953,
    0.006408994188004207,
    0.0059513701127588475,
    0.005554733551962801,
    0.0052076559196096404,
    0.004901395948434738,
    0.004629153749334028,
    0.004385560249232324,
    0.004166319691996922,
    0.00396795421864086,
    0.0037876180684444346,
    0.0036229602246830948,
    0.003472021382978767,
    0.003333155636728093,
    0.003204970228055038,
    0.0030862786826087773,
    0.002976063983550409,
    0.0028734493623524663,
    0.0027776749297526936,
    0.002688078828531143,
    0.0026040819192516564,
    0.0025251752497567844,
    0.002450909735438118,
    0.002380887608234112,
    0.002314755290514684,
    0.002252197424337524,
    0.002192931843287834,
    0.0021367053177525,
    0.0020832899383024218,
    0.0020324800282566307,
    0.0019840894972457954,
    0.0019379495639957995,
    0.0018939067896006345,
    0.0018518213729931796,
    0.0018115656687196307,
    0.0017730228939128539,
    0.0017360859968765974,
    0.0017006566641960617,
    0.0016666444469833656,
    0.0016339659899078578,
    0.0016025443491763207,
    0.0015723083877161597,
    0.0015431922375547637,
    0.001515134820843603,
    0.0014880794221971373,
    0.0014619733060452678,
    0.001436767373567119,
    0.001412415854510449,
    0.0013888760298270133,
    0.0013661079815878961,
    0.0013440743670990404,
    0.001322740214528256,
    0.0013020727376910496,
};

// ln sqrt(2 pi), 1 / sqrt(2 pi).
constexpr double LOG_SQRT_2PI = 0.91893853320467274178;
constexpr double INV_SQRT_2PI = 0.39894228040143267794;

// Where the deviance is summed from its series: |v| up to 0.1, where the
// part of it summed in double (2 k v^3 / 3 + ...) is at most a fifteenth of
// the whole. Beyond, the one-logarithm form, whose logarithm is carried to
// twice the working precision, loses nothing to its cancellation.
constexpr double SERIES_V = 0.1;

// ln 2 as a pair: LN2_HI has 32 significant bits, so k LN2_HI is exact
// for |k| < 2^21.
constexpr double LN2_HI = 0x1.62e42feep-1;
constexpr double LN2_LO = 0x1.a39ef35793c76p-33;

// v^3/3 + v^5/5 + ... for |v| <= SERIES_V, with as many terms as v asks
// for: the first one left out is below 2e-19 of the first (counts near
// the centre of large libraries have |v| of 1e-3 and less).
double odd_series(double v) {
    const double v2 = v * v, v4 = v2 * v2;
    double sum;
    if (v2 <= 1e-5) {  // to v^9/9; v^11/11 is below 3e-21 of v^3/3
        sum = (1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9));
    } else if (v2 <= 1e-3) {  // to v^13/13; v^15/15 is below 2e-19
        sum = ((1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9))) +
              (v4 * v4) * (1.0 / 11 + v2 * (1.0 / 13));
    } else {  // to v^21/21 for |v| <= 0.1; v^23/23 is below 1.3e-21
        const double v8 = v4 * v4;
        sum = ((1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9))) +
              v8 * ((1.0 / 11 + v2 * (1.0 / 13)) + v4 * (1.0 / 15 + v2 * (1.0 / 17)) +
                    v8 * (1.0 / 19 + v2 * (1.0 / 21)));
    }
    return (v * v2) * sum;
}

// u^5/5 + u^7/7 + ... + u^31/31 for |u| <= 0.2 (the next term, u^33/33,
// is below 1e-19 of the first there), by Estrin's scheme.
double odd_series_from_fifth(double u) {
    const double u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
    const double c0 = 1.0 / 5 + u2 * (1.0 / 7), c1 = 1.0 / 9 + u2 * (1.0 / 11);
    const double c2 = 1.0 / 13 + u2 * (1.0 / 15), c3 = 1.0 / 17 + u2 * (1.0 / 19);
    const double c4 = 1.0 / 21 + u2 * (1.0 / 23), c5 = 1.0 / 25 + u2 * (1.0 / 27);
    const double c6 = 1.0 / 29 + u2 * (1.0 / 31);
    const double sum = ((c0 + u4 * c1) + u8 * (c2 + u4 * c3)) + (u8 * u8) * ((c4 + u4 * c5) + u8 * c6);
    return (u * u4) * sum;
}

// ln r for r = r.hi + r.lo > 0, to about 2^-75 absolute: r = 2^j w with
// w in [0.75, 1.5), ln w = 2 atanh u, u = (w - 1) / (w + 1), |u| < 0.2,
// 2 u and 2 u^3 / 3 formed as pairs and the rest of the series in double
// (at most 3.3e-4 of ln w). The one-logarithm deviance multiplies ln r by
// counts up to about 3e4 (where it is below 710): a unit in the last
// place of 2 u^3 / 3 alone, 9e-19, would be 3e-14 of the point probability.
double_pair log_pair(double_pair r) {
    // The exponent and mantissa from the bits (r.hi is a normal number).
    uint64_t bits;
    std::memcpy(&bits, &r.hi, sizeof bits);
    int j = static_cast<int>((bits >> 52) & 0x7ff) - 1022;
    bits = (bits & 0x800fffffffffffffull) | (uint64_t{1022} << 52);  // w in [0.5, 1)
    double w;
    std::memcpy(&w, &bits, sizeof w);
    if (w < 0.75) {
        w *= 2;
        j -= 1;
    }
    // r.lo / 2^j, exact: w / r.hi is the power of two 2^-j, built from its
    // bits where it is a normal number.
    double scale;
    if (j < 1023) {
        const uint64_t power = static_cast<uint64_t>(1023 - j) << 52;
        std::memcpy(&scale, &power, sizeof scale);
    } else {
        scale = w / r.hi;
    }
    const double w_lo = r.lo * scale;
    // u = (w - 1) / (w + 1) as a pair; w - 1 is exact.
    const double num = w - 1, num_lo = w_lo;
    const double_pair w1 = two_sum(w, 1.0);
    const double_pair den = two_sum(w1.hi, w1.lo + w_lo);
    // One division: u need not be the quotient rounded, as u_lo takes up
    // the exact remainder of whatever u is.
    const double inverse = 1 / den.hi;
    const double u = num * inverse;
    const double_pair back = two_product(u, den.hi);
    const double u_lo = (((num - back.hi) - back.lo) + num_lo - u * den.lo) * inverse;
    // u^3 / 3 as a pair: u^3 from exact products, then divided by 3 with
    // the remainder of the division.
    const double_pair u2 = two_product(u, u);
    const double_pair u3a = two_product(u, u2.hi);
    const double_pair u3 = two_sum(u3a.hi, u3a.lo + u * u2.lo);
    const double third = u3.hi * (1.0 / 3);
    const double_pair back3 = two_product(third, 3.0);
    const double third_lo = (((u3.hi - back3.hi) - back3.lo) + u3.lo) * (1.0 / 3);
    // The rest of the series, and the move of the whole series by u_lo:
    // d/du (u^3/3 + u^5/5 + ...) = u^2 / (1 - u^2).
    const double rest = odd_series_from_fifth(u) + u_lo * (u2.hi / (1 - u2.hi));
    // ln r = j ln 2 + 2 u + 2 (u^3/3 + u^5/5 + ...)
    const double_pair jl = two_sum(j * LN2_HI, j * LN2_LO);
    const double_pair two_u = two_sum(2 * u, 2 * u_lo);
    const double_pair series = two_sum(2 * third, 2 * third_lo + 2 * rest);
    return add(jl, add(two_u, series));
}

}  // namespace

double stirling_remainder(double n) {
    if (n <= STIRLING_TABLE_MAX) return stirling_table[static_cast<int>(n)];
    // 1/(12 n) - 1/(360 n^3) + 1/(1260 n^5) - 1/(1680 n^7); the next term,
    // 1/(1188 n^9), is below 5e-20 from n = 65 on.
    const double inverse = 1 / n, r = inverse * inverse;
    return inverse * (1.0 / 12 - r * (1.0 / 360 - r * (1.0 / 1260 - r * (1.0 / 1680))));
}

double_pair deviance(double k, double_pair m) {
    if (k == 0) return m;
    const double_pair d0 = two_sum(k, -m.hi);
    const double_pair d = two_sum(d0.hi, d0.lo - m.lo);  // k - m
    const double_pair s0 = two_sum(k, m.hi);
    const double_pair s = two_sum(s0.hi, s0.lo + m.lo);  // k + m
    const double v = d.hi / s.hi;
    if (std::fabs(v) <= SERIES_V) {
        // A deviance of at most 1 enters exp(-D) with its absolute error,
        // which double arithmetic keeps below a few units of 1e-16.
        if (d.hi * v <= 1) return {(d.hi * v + d.lo * (2 * v)) + 2 * k * odd_series(v), 0};
        const double inverse = 1 / s.hi;
        // With ln(k / m) = 2 atanh v: D = (k - m) v + 2 k (v^3/3 + v^5/5 + ...).
        // The first term, (k - m)^2 / (k + m), carries most of D: it is
        // formed to twice the working precision.
        const double_pair sq = two_product(d.hi, d.hi);
        const double sq_lo = sq.lo + 2 * d.hi * d.lo;
        const double lead = sq.hi * inverse;
        const double_pair back = two_product(lead, s.hi);
        const double lead_lo = ((((sq.hi - back.hi) - back.lo) + sq_lo) - lead * s.lo) * inverse;
        // The rest with v to twice the working precision as well: the
        // series S(v) moves by v_lo S'(v) = v_lo v^2 / (1 - v^2).
        const double_pair vs = two_product(v, s.hi);
        const double v_lo = (((d.hi - vs.hi) - vs.lo) + (d.lo - v * s.lo)) * inverse;
        const double v2 = v * v;
        const double rest = 2 * k * (odd_series(v) + v_lo * (v2 / (1 - v2)));
        const double_pair total = two_sum(lead, rest);
        return two_sum(total.hi, total.lo + lead_lo);
    }
    // D = k ln(k / m) - (k - m), k / m and its logarithm carried as pairs.
    // (r need not be the quotient rounded: r_lo takes up the remainder.)
    const double inverse = 1 / m.hi;
    const double r = k * inverse;
    const double_pair back = two_product(r, m.hi);
    const double r_lo = (((k - back.hi) - back.lo) - r * m.lo) * inverse;
    const double_pair log_r = log_pair(double_pair{r, r_lo});
    const double_pair klog = two_product(k, log_r.hi);
    const double_pair kl = two_sum(klog.hi, klog.lo + k * log_r.lo);
    return add(kl, negate(d));
}

namespace {

// D(k, n p) + D(n - k, n q), the exponent of b(k; n, p) apart from the
// Stirling terms.
double_pair total_deviance(double k, double n, const split_ratio &r) {
    const double_pair np = two_product(n, r.p);
    const double_pair n_minus = two_sum(n, -np.hi);
    const double_pair nq = two_sum(n_minus.hi, n_minus.lo - np.lo);
    return add(deviance(k, np), deviance(n - k, nq));
}

}  // namespace

point_probability negative_binomial_point(double x, double y, const split_ratio &r, bool with_log) {
    const double n = x + y;
    const double_pair d = total_deviance(x, n, r);
    // g = p exp(e) scale, exp(e) = 2^k exp(e - k ln 2), the exponent kept
    // apart so that g may lie below the double range while the tails
    // formed from it do not.
    double_pair e = negate(d);
    double scale = 1, log_scale = 0;
    if (x != 0 && y != 0) {
        const double stirling =
            (stirling_remainder(n) - stirling_remainder(x)) - stirling_remainder(y);
        e = two_sum(-d.hi, stirling - d.lo);
        const double ratio = n / (x * y);
        scale = std::sqrt(ratio) * INV_SQRT_2PI;
        if (with_log) log_scale = 0.5 * std::log(ratio) - LOG_SQRT_2PI;
    }
    // (Far below the double range the exponent is held at -2000: the
    // mantissa is then 0, or so small that no tail formed from it counts.)
    const double k = std::max(-2000.0, std::nearbyint(e.hi * (1 / 0.69314718055994530942)));
    const double reduced = ((e.hi - k * LN2_HI) - k * LN2_LO) + e.lo;
    point_probability g;
    g.mantissa = r.p * (std::exp(reduced) * scale);
    g.exponent = static_cast<int>(k);
    g.value = times_power_of_two(g.mantissa, g.exponent);
    g.log = with_log ? std::log(r.p) + (e.hi + (e.lo + log_scale)) : 0;
    return g;
}

}  // namespace quorvel::detail
