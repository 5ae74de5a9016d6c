// An independent evaluation of the regularized incomplete beta function for
// whole-number arguments, in long double, for checking betai:
//   I_y(a, b) = P(Bin(n, y) >= a),  n = a + b - 1,
// summed term by term from j = a upwards, where the terms fall off. The first
// term comes from ln Gamma by Stirling's series (after shifting the argument
// above 64), the others from the ratio of neighbouring binomial terms. Good
// to about 1e-13 relative for n up to a million, 1e-9 near 2^31: far finer
// than the double-precision function it checks, in the tail that the
// continued fraction computes (a at or above the mean n y).
#ifndef QUORVEL_TESTS_REFERENCE_BETA_H
#define QUORVEL_TESTS_REFERENCE_BETA_H

#include <cmath>

inline long double lngamma_reference(long double z) {
    long double shift = 0;
    while (z < 64) {
        shift += std::log(z);
        z += 1;
    }
    // Stirling's series, Bernoulli terms B_2k / (2k (2k - 1) z^(2k-1))
    const long double c[] = {1.0L / 12,   -1.0L / 360,        1.0L / 1260, -1.0L / 1680,
                             1.0L / 1188, -691.0L / 360360.0L, 1.0L / 156};
    const long double z2 = 1 / (z * z);
    long double term = 1 / z, s = 0;
    for (long double ci : c) {
        s += ci * term;
        term *= z2;
    }
    // 0.5 ln(2 pi)
    return (z - 0.5L) * std::log(z) - z + 0.918938533204672741780329736405617639861L + s - shift;
}

// P(Bin(n, y) >= a) for whole numbers a >= 1, n >= a, 0 < y < 1; ln1my is
// ln(1 - y), passed separately so that it can be exact for tiny y.
inline long double binomial_upper_reference(long double n, long double a, long double y,
                                            long double ln1my) {
    const long double ln_term = lngamma_reference(n + 1) - lngamma_reference(a + 1) -
                                lngamma_reference(n - a + 1) + a * std::log(y) +
                                (n - a) * ln1my;
    const long double odds = y / (1 - y);
    long double term = std::exp(ln_term), sum = 0;
    for (long double j = a; j <= n; j += 1) {
        sum += term;
        term *= (n - j) / (j + 1) * odds;
        if (term < sum * 1e-24L || term == 0) break;
    }
    return sum;
}

// The exact value of what betai's continued fraction part approximates:
// I_x(a, b) when betai takes its first branch, 1 - I_x(a, b) = I_{1-x}(b, a)
// when it returns one minus the fraction.
inline long double fraction_reference(double a, double b, double x, bool complemented) {
    const long double n = static_cast<long double>(a) + b - 1;
    if (!complemented) return binomial_upper_reference(n, a, x, std::log1p(-static_cast<long double>(x)));
    return binomial_upper_reference(n, b, 1 - static_cast<long double>(x),
                                    std::log(static_cast<long double>(x)));
}

#endif
