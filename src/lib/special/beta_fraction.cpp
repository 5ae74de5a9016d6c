// The tail of a binomial count as a ratio to its first term:
//   I_x(a, b) = P(Bin(n, x) >= a) = b(a; n, x) F,   n = a + b - 1,
//   F = sum over k >= 0 of prod over i < k of (n - a - i) t / (a + 1 + i)
//     = 2F1(1 - b, 1; a + 1; -t),   t = x / (1 - x),
// evaluated by Gauss's continued fraction for a ratio of hypergeometric
// functions (DLMF 15.7.5, with the second parameter 0):
//   F = 1 / (1 + e1 / (1 + e2 / (1 + ...))),
//   e(2j + 1) = (j + 1 - b)(a + j) t / ((a + 2j)(a + 2j + 1)),
//   e(2j)     = j (a + b - 1 + j) t / ((a + 2j - 1)(a + 2j)).
// Written in the odds t rather than in x, no term has the form 1 - x: for
// x near 1 (a small library 1) such terms would lose to cancellation what
// 1 / (1 - x) multiplies.
// For x up to a half the fraction in x itself converges faster at large
// counts (DLMF 8.17.22, Euler's transform of the same fraction):
//   F = (1 - x) / K,  K = 1 + d1 / (1 + d2 / (1 + ...)),
//   d(2m + 1) = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)),
//   d(2m)     = m (b - m) x / ((a + 2m - 1)(a + 2m)). Evaluated forwards by the three-term recurrence
// of numerators and denominators (Wallis), which needs no division per
// term; the four are rescaled by a power of two when they grow, which
// changes no digit.
#include "lib/special/beta_fraction.h"

#include <cmath>

namespace quorvel::detail {

namespace {

// Numerators p and denominators q of the last two approximants of
// 1 / (1 + e1 / (1 + e2 / ...)), taken one partial numerator at a time.
struct approximants {
    double p_prev = 1, p = 1, q_prev = 0, q = 1;
    void step(double e) {
        const double pn = p + e * p_prev;
        const double qn = q + e * q_prev;
        p_prev = p;
        p = pn;
        q_prev = q;
        q = qn;
    }
    // All four by a power of two when they grow or shrink far.
    void rescale() {
        const double size = std::fabs(q);
        if (size > 0x1p500 || size < 0x1p-500) {
            const double scale = size > 1 ? 0x1p-500 : 0x1p500;
            p *= scale;
            p_prev *= scale;
            q *= scale;
            q_prev *= scale;
        }
    }
};

}  // namespace

fraction_result beta_fraction(double a, double b, double t, int max_iterations) {
    approximants f;
    const double c = a + b - 1;
    double k_old = 1;
    for (int j = 0; j < max_iterations; j++) {
        const double j2 = 2.0 * j;
        f.step((((j + 1) - b) * (a + j)) / ((a + j2) * (a + j2 + 1)) * t);
        const double j1 = j + 1.0;
        f.step((j1 * (c + j1)) / ((a + j2 + 1) * (a + j2 + 2)) * t);
        const double k = f.p / f.q;
        if (std::fabs(k - k_old) <= 0x1p-54 * std::fabs(k)) return {f.q / f.p, j + 1, true};
        k_old = k;
        f.rescale();
    }
    return {f.q / f.p, max_iterations, false};
}

fraction_result beta_fraction_in_x(double a, double b, double x, int max_iterations) {
    approximants f;
    const double ab = a + b;
    double k_old = 1;
    for (int m = 0; m < max_iterations; m++) {
        const double m2 = 2.0 * m;
        f.step(-((a + m) * (ab + m)) / ((a + m2) * (a + m2 + 1)) * x);
        const double m1 = m + 1.0;
        f.step((m1 * (b - m1)) / ((a + m2 + 1) * (a + m2 + 2)) * x);
        const double k = f.p / f.q;
        if (std::fabs(k - k_old) <= 0x1p-54 * std::fabs(k)) return {(1 - x) * (f.q / f.p), m + 1, true};
        k_old = k;
        f.rescale();
    }
    return {(1 - x) * (f.q / f.p), max_iterations, false};
}

}  // namespace quorvel::detail
