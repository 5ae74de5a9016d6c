// The series: with sigma the standard deviation of T, c~_j = c_j sigma^j
// and mu~_k = mu_k / sigma^k, all of order one, so that
//   P(X >= x) = G(m) (1 - R),  R = (f(m) / G(m)) sigma sum_(j >= 1) c~_j mu~_(j+1) / (j + 1).
// ln f(m + z) - ln f(m) = sum_i phi_i z^i, phi_i = ((-1)^(i-1) (a - 1) / m^i
// - (b - 1) / (1 - m)^i) / i, and the c_j follow from the series' exponential,
// c_j = (1 / j) sum_(i = 1..j) i phi_i c_(j-i). T's density times t (1 - t)
// has derivative (x - (s + 1) t) times the density, whence the moments'
// recurrence (s + 1 + k) mu_(k+1) = k (m (1 - m) mu_(k-1) + (1 - 2 m) mu_k).
// The Taylor series of f about m converges within min(m, 1 - m); T lies in
// (0, 1), so z = T - m stays within that radius on the side of the nearer
// end, and the gate keeps both ends at least RADIUS standard deviations of T
// away (T's mass beyond the farther radius is of order e^-(RADIUS^2 / 2)).
// Measured against exact sums: within 37 units of 2^-53 in the tails of at
// least 1e-6 where the shapes are at least 1, 295 where one is below 1, and
// 3.3 per unit of |ln P| in the smaller tails (469 rows).
#include "lib/special/beta_binomial_expansion.h"

#include <cmath>
#include <limits>

#include "lib/special/beta_binomial.h"
#include "lib/special/beta_binomial_quadrature.h"
#include "lib/special/beta_fraction.h"
#include "lib/special/exact_sum.h"
#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

namespace {

constexpr double LN_SQRT_2PI = 0.91893853320467274178;  // ln sqrt(2 pi)
// The least distance from m to 0 and to 1, in standard deviations of T.
constexpr double RADIUS = 10;
// The most terms of the series; where it has not fallen below STOP by
// then the caller integrates instead.
constexpr int MAX_TERMS = 48;
constexpr double STOP = 0x1p-60;
// The range of R taken: 1 - R loses no digits below 1/2, and beyond -4
// (the tail five times G(m)) G(m) is too far from the tail.
constexpr double MAX_CORRECTION = 0.5, MIN_CORRECTION = -4;
// The least s / (a + b).
constexpr double MIN_RATIO = 30;
// Where both parts of i phi~_i are below this, it and all after it are
// left out.
constexpr double NEGLIGIBLE = 0x1p-80;

// 1 / k for k = 0 ... MAX_TERMS + 1 (the first unused), each rounded once.
struct reciprocals {
    double v[MAX_TERMS + 2];
    constexpr reciprocals() : v() {
        for (int k = 1; k <= MAX_TERMS + 1; k++) v[k] = 1.0 / k;
    }
    constexpr double operator[](int k) const { return v[k]; }
};
constexpr reciprocals RECIPROCAL;

// k / d as a pair, for whole k and d up to 2^33.
double_pair ratio_pair(double k, double d) {
    const double hi = k / d;
    const double_pair back = two_product(hi, d);
    return two_sum(hi, ((k - back.hi) - back.lo) / d);
}

// n t for a pair t.
double_pair times(double n, double_pair t) {
    const double_pair p = two_product(n, t.hi);
    return two_sum(p.hi, p.lo + n * t.lo);
}

// 1 / d for a pair d.
double_pair reciprocal(double_pair d) {
    const double hi = 1 / d.hi;
    const double_pair back = two_product(hi, d.hi);
    return two_sum(hi, (((1 - back.hi) - back.lo) - hi * d.lo) / d.hi);
}

}  // namespace

double beta_binomial_upper_log_expansion(int64_t x, int64_t s, double a, double b) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (x < 1 || x > s) return nan;
    const double xd = static_cast<double>(x), nu = static_cast<double>(s) + 1;
    const double_pair m = ratio_pair(xd, nu), q = ratio_pair(nu - xd, nu);
    const double sigma = std::sqrt((m.hi * q.hi) / (nu + 1));
    if (!(m.hi > RADIUS * sigma && q.hi > RADIUS * sigma)) return nan;
    // The series is taken about a point m0 at which G's factor F is formed
    // exactly: F changes by its whole size over U's spread, so that a
    // rounded argument would cost up to hundreds of units. For m >= 1/2,
    // m0 = m rounded and 1 - m0 (exact) the fraction's x; below, the
    // fraction's odds o = (1 - m) / m rounded, m0 = 1 / (1 + o) and 1 - m0
    // carried as pairs. E[T - m0] = -delta, delta = m0 - m; what delta adds
    // is kept to first order (delta / sigma is below 2^-52 sqrt(s)).
    // Where s is large against the shapes (measured: the tails within 40
    // units of 2^-53 from s = 30 (a + b) on).
    if (!(static_cast<double>(s) >= MIN_RATIO * (a + b))) return nan;
    const double n = a + b;
    double_pair m0, q0;
    fraction_result f;
    if (m.hi >= 0.5) {
        m0 = {m.hi, 0};
        q0 = {1 - m.hi, 0};
        f = beta_fraction_in_x(b, a, q0.hi, MAXIT_EXTENDED);
    } else {
        const double odds = q.hi / m.hi;
        m0 = reciprocal(two_sum(1, odds));
        q0 = times(odds, m0);
        f = beta_fraction(b, a, odds, MAXIT_EXTENDED);
    }
    const double delta = ((m0.hi - m.hi) + m0.lo) - m.lo;
    if (!f.converged || !(f.value > 0)) return nan;
    // G(m0) = I_q0(b, a) = q0^b (1 - q0)^(a - 1) / (b B(a, b)) F, the factor
    // in deviance form, F from the fraction on the near side of U's mean.
    const double constant = (0.5 * std::log((a * b) / n) - LN_SQRT_2PI) +
                            ((stirling_delta(n) - stirling_delta(a)) - stirling_delta(b));
    const double log_g = ((constant - (real_deviance(a, times(n, m0)) + real_deviance(b, times(n, q0)))) -
                          (std::log(m0.hi) + std::log(b))) +
                         std::log(f.value);
    // f(m0) / G(m0) = b / (q0 F).
    const double scale = (b / (q0.hi * f.value)) * sigma;
    const double rm = sigma / m0.hi, rq = sigma / q0.hi, skew = (q.hi - m.hi) / sigma;
    // i phi~_i, formed as j reaches i, up to the last that can matter:
    // (sigma / m)^i and (sigma / (1 - m))^i fall by RADIUS each step.
    double iphi[MAX_TERMS + 1], c[MAX_TERMS + 1];
    double pm = 1, pq = 1;
    int top = 0;
    bool grown = false;
    c[0] = 1;
    double mu_before = 1, mu = 0;  // mu~_(j-1), mu~_j
    double sum = 0, shift = 1, last = 1;  // shift: 1 + sum c~_j mu~_j, what delta multiplies
    for (int j = 1; j <= MAX_TERMS; j++) {
        if (!grown) {
            pm *= -rm;
            pq *= rq;
            iphi[j] = -((a - 1) * pm) - (b - 1) * pq;
            top = j;
            // (each part on its own: at U's mode the two cancel in i phi~_1)
            grown = std::fmax(std::fabs((a - 1) * pm), std::fabs((b - 1) * pq)) < NEGLIGIBLE;
        }
        double cj = 0;
        for (int i = 1; i <= top; i++) cj += iphi[i] * c[j - i];
        c[j] = cj * RECIPROCAL[j];
        shift += c[j] * mu;
        const double mu_next = (j * ((nu + 1) * mu_before + skew * mu)) / (nu + j);
        mu_before = mu;
        mu = mu_next;
        const double term = (c[j] * mu) * RECIPROCAL[j + 1];
        sum += term;
        const double size = std::fabs(scale * term);
        if (j >= 2 && size < STOP && last < STOP) {
            const double r = scale * (sum - (delta / sigma) * shift);
            if (!(r < MAX_CORRECTION && r > MIN_CORRECTION)) return nan;
            return log_g + std::log1p(-r);
        }
        last = size;
    }
    return nan;
}

}  // namespace quorvel::detail
