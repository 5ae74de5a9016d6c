// The series: with sigma the standard deviation of T, c~_j = c_j sigma^j
// and mu~_k = mu_k / sigma^k, all of order one, so that
//   P(X >= x) = G(m) (1 - R),  R = (f(m) / G(m)) sigma sum_(j >= 1) c~_j mu~_(j+1) / (j + 1).
// ln f(m + z) - ln f(m) = sum_i phi_i z^i, phi_i = ((-1)^(i-1) (a - 1) / m^i
// - (b - 1) / (1 - m)^i) / i, and the c_j follow from the series' exponential,
// c_j = (1 / j) sum_(i = 1..j) i phi_i c_(j-i). T's density times t (1 - t)
// has derivative (x - (s + 1) t) times the density, whence the moments'
// recurrence (s + 1 + k) mu_(k+1) = k (m (1 - m) mu_(k-1) + (1 - 2 m) mu_k).
// The Taylor series of f about m converges within min(m, 1 - m), which
// the gate keeps at least RADIUS standard deviations of T: T's mass beyond
// is below e^-(RADIUS^2 / 2) or so, far below a double's last place.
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
constexpr double RADIUS = 50;
// The most terms of the series; where it has not fallen below STOP by
// then the caller integrates instead.
constexpr int MAX_TERMS = 48;
constexpr double STOP = 0x1p-60;
// The largest |R| taken: beyond, G(m) is too far from the tail.
constexpr double MAX_CORRECTION = 0.5;
// The least s / (a + b).
constexpr double MIN_RATIO = 30;

// k / d as a pair, for whole k and d up to 2^33.
double_pair ratio_pair(double k, double d) {
    const double hi = k / d;
    const double_pair back = two_product(hi, d);
    return two_sum(hi, ((k - back.hi) - back.lo) / d);
}

}  // namespace

double beta_binomial_upper_log_expansion(int64_t x, int64_t s, double a, double b) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (x < 1 || x > s) return nan;
    const double xd = static_cast<double>(x), nu = static_cast<double>(s) + 1;
    const double_pair m = ratio_pair(xd, nu), q = ratio_pair(nu - xd, nu);
    const double sigma = std::sqrt((m.hi * q.hi) / (nu + 1));
    if (!(m.hi > RADIUS * sigma && q.hi > RADIUS * sigma)) return nan;
    // The series is taken about m0 = m rounded, 1 - m0 exact: G's factor F
    // changes by its whole size over U's spread, so it must be formed at a
    // point known exactly, in x itself (m0 >= 1/2), not at a rounded 1 - m
    // or odds. E[T - m0] = -delta, delta = m0 - m; what delta adds is kept to
    // first order (delta / sigma is below 2^-53 sqrt(s)).
    // Where s is large against the shapes (measured: the tails within 37
    // units of 2^-53 from s = 30 (a + b) on).
    if (!(m.hi >= 0.5) || !(static_cast<double>(s) >= MIN_RATIO * (a + b))) return nan;
    const double m0 = m.hi, q0 = 1 - m0, delta = -m.lo;
    // G(m0) = I_q0(b, a) = q0^b (1 - q0)^(a - 1) / (b B(a, b)) F, the factor
    // in deviance form, F from the fraction on the near side of U's mean.
    const double n = a + b;
    const fraction_result f = beta_fraction_in_x(b, a, q0, MAXIT_EXTENDED);
    if (!f.converged || !(f.value > 0)) return nan;
    const double constant = (0.5 * std::log((a * b) / n) - LN_SQRT_2PI) +
                            ((stirling_delta(n) - stirling_delta(a)) - stirling_delta(b));
    const double log_g =
        ((constant - (real_deviance(a, two_product(n, m0)) + real_deviance(b, two_product(n, q0)))) -
         (std::log(m0) + std::log(b))) +
        std::log(f.value);
    // f(m0) / G(m0) = b / (q0 F).
    const double scale = (b / (q0 * f.value)) * sigma;
    const double rm = sigma / m0, rq = sigma / q0, skew = (q.hi - m.hi) / sigma;
    double phi[MAX_TERMS + 1], c[MAX_TERMS + 1];
    double pm = 1, pq = 1;
    for (int i = 1; i <= MAX_TERMS; i++) {
        pm *= -rm;
        pq *= rq;
        phi[i] = (-((a - 1) * pm) - (b - 1) * pq) / i;
    }
    c[0] = 1;
    double mu_before = 1, mu = 0;  // mu~_(j-1), mu~_j
    double sum = 0, shift = 1, last = 1;  // shift: 1 + sum c~_j mu~_j, what delta multiplies
    for (int j = 1; j <= MAX_TERMS; j++) {
        double cj = 0;
        for (int i = 1; i <= j; i++) cj += (i * phi[i]) * c[j - i];
        c[j] = cj / j;
        shift += c[j] * mu;
        const double mu_next = (j * ((nu + 1) * mu_before + skew * mu)) / (nu + j);
        mu_before = mu;
        mu = mu_next;
        const double term = (c[j] * mu) / (j + 1);
        sum += term;
        const double size = std::fabs(scale * term);
        if (j >= 2 && size < STOP && last < STOP) {
            const double r = scale * (sum - (delta / sigma) * shift);
            if (!(std::fabs(r) < MAX_CORRECTION)) return nan;
            return log_g + std::log1p(-r);
        }
        last = size;
    }
    return nan;
}

}  // namespace quorvel::detail
