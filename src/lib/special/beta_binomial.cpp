// Tails of X ~ BetaBinomial(s, a, b), from its point probability in
// saddle-point form and sums of successive ratios of point probabilities.
//
// With j = s - k, N = s + a + b, the point probability is
//   P(X = k) = B(k + a, j + b) / (B(k + 1, j + 1) (s + 1) B(a, b)),
// and each ln B(z1, z2) is z1 ln(z1/z3) + z2 ln(z2/z3) + ln sqrt(z3/(z1 z2))
// + ln sqrt(2 pi) + d(z1) + d(z2) - d(z3) (z3 = z1 + z2, d the remainder of
// Stirling's series for ln Gamma). The terms of the size of s then cancel
// on paper into two deviances and two log1p(v) - v terms, all at most 0:
//   ln P = -D(k + 1, (s + 2) p) - D(j + 1, (s + 2) q)
//          + a l(u / (N a)) + b l(-u / (N b)) + ln T + (the remainders),
// p = (k + a) / N, q = (j + b) / N, u = k b - j a, l(v) = log1p(v) - v and
// T the product of the square roots and ratios left over. Nothing of the
// size of s ln s is ever formed.
//
// A tail is summed from x outwards, the smaller side directly (from the
// mean on), the other as one minus it (unless it is below one half, in a
// skewed distribution: then directly too): P(X >= x) = P(X = x) (1 + r_x +
// r_x r_{x+1} + ...), r_k = P(X = k + 1) / P(X = k) = (j (k + a)) / ((k + 1)
// (j - 1 + b)), the product taken afresh from the point probability every
// 512 terms. Where a, b >= 1 the distribution is log-concave, the ratios
// fall, and the sum stops once the rest is below 2^-60 of it; so too where
// a < 1 < b, each ratio being below j / (j - 1 + b), which falls; otherwise
// it runs to the end of the support. Where the standard deviation is above
// 300 (and the end of the support far), the tail is an integral instead,
// whatever the shapes. The lower tail is the upper tail of s - x
// with a and b swapped, the same code, so the two swap exactly.
#include "lib/special/beta_binomial.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/special/beta_binomial_expansion.h"
#include "lib/special/beta_binomial_quadrature.h"
#include "lib/special/binomial_point.h"
#include "lib/special/exact_sum.h"

namespace quorvel::detail {

namespace {

constexpr double LN_SQRT_2PI = 0.91893853320467274178;  // ln sqrt(2 pi)
constexpr double SUM_EPSILON = 0x1p-60;                  // the rest of a sum left out, relative
constexpr int64_t REANCHOR = 512;                        // terms between fresh point probabilities


// log1p(v) - v for v > -1, accurate relative to its own size: near 0 from
// log1p(v) = 2 atanh(w), w = v / (2 + v), as -v^2/(2 + v) + 2 (w^3/3 + w^5/5
// + ...), terms of one sign but for a small second one; elsewhere from
// 1 + v formed as a ratio by the caller (v itself near -1 keeps only
// the absolute precision of 1).
double log1p_minus(double v, double one_plus_v) {
    if (!(std::fabs(v) < 0.25)) return std::log(one_plus_v) - v;
    const double w = v / (2 + v), w2 = w * w;
    // |w| < 1/7, so w^22 / 23 is below 1e-19 of the leading term.
    double series = 1.0 / 23;
    for (int n = 21; n >= 3; n -= 2) series = 1.0 / n + w2 * series;
    return -(v * v) / (2 + v) + 2 * (w * w2) * series;
}

// Pair arithmetic for the means (s + 2) p and (s + 2) q.
double_pair times_whole(double k, double_pair x) {
    const double_pair p = two_product(k, x.hi);
    return two_sum(p.hi, p.lo + k * x.lo);
}
double_pair divide(double_pair x, double_pair y) {
    const double q1 = x.hi / y.hi;
    const double_pair back = two_product(q1, y.hi);
    const double rest = (((x.hi - back.hi) - back.lo) + x.lo) - q1 * y.lo;
    return two_sum(q1, rest / y.hi);
}

bool valid(int64_t s, double a, double b) {
    return s >= 0 && s <= int64_t{4294967296} && a > 0 && b > 0 &&
           a < std::numeric_limits<double>::infinity() && b < std::numeric_limits<double>::infinity();
}

struct tail_value {
    double value, log;
};

// P(X >= x) = exp(log_p) sum, summed upwards from x.
struct partial_sum {
    double log_p, sum;
};

partial_sum upward_sum(int64_t x, int64_t s, double a, double b) {
    const double log_p = beta_binomial_log_point(x, s, a, b);
    const bool concave = a >= 1 && b >= 1;
    // a < 1 < b: each ratio is below j / (j - 1 + b) ((k + a) / (k + 1) < 1),
    // which only falls as k grows, so the rest is below term g / (1 - g).
    const bool ratios_bounded = a < 1 && b > 1;
    double sum = 1, term = 1;
    for (int64_t k = x; k < s; ++k) {
        const double j = static_cast<double>(s - k), kd = static_cast<double>(k);
        const double ratio = (j * (kd + a)) / ((kd + 1) * ((j - 1) + b));
        if ((k - x) % REANCHOR == REANCHOR - 1)
            term = std::exp(beta_binomial_log_point(k + 1, s, a, b) - log_p);
        else
            term *= ratio;
        sum += term;
        // Log-concave: the ratios only fall from here, so the rest is below
        // term r / (1 - r).
        if (concave && ratio < 1 && term * ratio < SUM_EPSILON * sum * (1 - ratio)) break;
        if (ratios_bounded) {
            const double g = j / ((j - 1) + b);
            if (term * g < SUM_EPSILON * sum * (1 - g)) break;
        }
        if (term == 0) break;
    }
    return {log_p, sum};
}

// Where the sum would take more terms than the quadrature's nodes cost:
// the standard deviation of X above this.
constexpr double QUADRATURE_SD = 300;
// Within this many counts of the end of the support the sum is short
// whatever the spread (and the binomial tail never flat short of t = 1,
// where the beta density's endpoint would be the quadrature's).
constexpr int64_t SUM_NEAR_END = 1000;
// Below this x the integrand's t^(x + a - 1) at t = 0 is too steep for the
// rule (a shape below 1 and a wide spread put the mean, so x, this low):
// measured at x = 4, 2e5 units in the last place; from x = 11, within 400.
constexpr int64_t QUADRATURE_MIN_X = 10;

// Whether ln P(X >= x), x at or above the mean, is integrated rather than
// summed.
bool integrated(int64_t x, int64_t s, double a, double b) {
    const double sd = static_cast<double>(s), n = a + b;
    const double variance = sd * ((a * b) * (n + sd)) / ((n * n) * (n + 1));
    return x >= QUADRATURE_MIN_X && s - x > SUM_NEAR_END && variance > QUADRATURE_SD * QUADRATURE_SD;
}

// ln P(X >= x) for x at or above the mean where the spread is wide: by the
// series where it holds, else by quadrature.
double upper_log_far_from_ends(int64_t x, int64_t s, double a, double b) {
    const double series = beta_binomial_upper_log_expansion(x, s, a, b);
    return std::isnan(series) ? beta_binomial_upper_log_quadrature(x, s, a, b) : series;
}


// How many point probabilities may bridge x to where the quadrature may start.
constexpr int64_t BRIDGE = 64;

// ln P(X >= x) as the integral from x0 > x (where it is integrated) plus
// P(X = x) ... P(X = x0 - 1), at most BRIDGE of them: terms of one sign.
double bridged_upper_log(int64_t x, int64_t x0, int64_t s, double a, double b) {
    double logs[BRIDGE + 1];
    int count = 0;
    double most = beta_binomial_upper_log_quadrature(x0, s, a, b);
    logs[count++] = most;
    for (int64_t k = x; k < x0; ++k) {
        logs[count] = beta_binomial_log_point(k, s, a, b);
        most = std::fmax(most, logs[count++]);
    }
    double sum = 0;
    for (int i = 0; i < count; i++) sum += std::exp(logs[i] - most);
    return most + std::log(sum);
}

// ln P(X >= x) for x at or above the mean: by the series where it holds,
// else summed, or where the sum is long, by quadrature. Where no bound can
// stop the sum (both shapes at most 1, or b < 1 < a) it would run over the
// whole support, so a wide spread takes the quadrature from
// QUADRATURE_MIN_X even for a lower x, bridged by the points below it.
double upward_log(int64_t x, int64_t s, double a, double b) {
    if (integrated(x, s, a, b)) return upper_log_far_from_ends(x, s, a, b);
    const double series = beta_binomial_upper_log_expansion(x, s, a, b);
    if (!std::isnan(series)) return series;
    const bool sum_bounded = (a >= 1 && b >= 1) || (a < 1 && b > 1);
    if (!sum_bounded && x < QUADRATURE_MIN_X && integrated(QUADRATURE_MIN_X, s, a, b))
        return bridged_upper_log(x, QUADRATURE_MIN_X, s, a, b);
    const partial_sum t = upward_sum(x, s, a, b);
    return t.log_p + std::log(t.sum);
}


// ln P(X >= x) for x below the mean, with no difference: where the spread is
// wide, the integral from x0, the first count at or above both the mean
// and QUADRATURE_MIN_X, plus P(X = x) ... P(X = x0 - 1), if that is at most
// BRIDGE terms; where it is narrow, the sum from x up, if a bound stops it.
// NaN where neither applies.
double direct_upper_below_mean(int64_t x, int64_t s, double a, double b, double mean) {
    int64_t x0 = std::max(x, QUADRATURE_MIN_X);
    while (static_cast<double>(x0) < mean) ++x0;
    if (x0 - x <= BRIDGE && integrated(x0, s, a, b)) return bridged_upper_log(x, x0, s, a, b);
    if (!integrated(x, s, a, b) && ((a >= 1 && b >= 1) || (a < 1 && b > 1))) {
        const partial_sum t = upward_sum(x, s, a, b);
        return t.log_p + std::log(t.sum);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// P(X >= x) and its logarithm.
tail_value upper_tail_of(int64_t x, int64_t s, double a, double b) {
    if (x <= 0) return {1, 0};
    const double mean = static_cast<double>(s) * (a / (a + b));
    if (static_cast<double>(x) >= mean) {
        const double log = std::fmin(0.0, upward_log(x, s, a, b));
        return {std::exp(log), log};
    }
    // One minus P(X <= x - 1), itself the upper tail of s - x + 1 with the
    // shapes swapped.
    const double rest = std::exp(upward_log(s - x + 1, s, b, a));
    // Where that rest is most of the mass (a skewed distribution, x below
    // its mean but above its median), one minus it would lose digits.
    if (rest > 0.5) {
        const double log = direct_upper_below_mean(x, s, a, b, mean);
        if (!std::isnan(log)) return {std::exp(log), log};
    }
    // Where one minus it would lose more than the quadrature's error (the
    // rest within 2^-7 of 1: an error of 100 units becomes 10^4), the
    // integral from x, below the mean, in whatever shapes: measured at
    // shapes 1e-4 against 0.2 and 0.9, s to 2^31 - 1, within 4.2e-13
    // where one minus the rest was off by up to 4.1e-12.
    const int64_t x1 = std::max(x, QUADRATURE_MIN_X);
    if (rest > 1 - 0x1p-7 && x1 - x <= BRIDGE && integrated(x1, s, a, b)) {
        const double log = bridged_upper_log(x, x1, s, a, b);
        return {std::exp(log), log};
    }
    if (!(rest < 1)) return {0, -std::numeric_limits<double>::infinity()};
    return {1 - rest, std::log1p(-rest)};
}

// Both tails where x lies above the mean and its upper tail is integrated:
// the lower one from the same integral, as 1 - P(X >= x + 1), P(X >= x + 1)
// = P(X >= x) - P(X = x) (a difference that loses little: where the spread
// is this wide the point probability is a small part of the tail, its
// ratio to the next at least a half). One integral instead of two.
beta_binomial_tails_result from_one_integral(int64_t x, int64_t s, double a, double b) {
    const double log_up = std::fmin(0.0, upper_log_far_from_ends(x, s, a, b));
    const double up = std::exp(log_up);
    const double rest = std::fmax(0.0, up - std::exp(beta_binomial_log_point(x, s, a, b)));
    return {1 - rest, up, std::log1p(-rest), log_up, true};
}

}  // namespace

// d(z) = ln Gamma(z) - ((z - 1/2) ln z - z + ln sqrt(2 pi)), z > 0. From
// z = 10 on, Stirling's series to the 1/z^13 term (the next is below 3e-17
// there); below, d(z) = d(z + 1) + (z + 1/2) log1p(1/z) - 1 up to 10.
double stirling_delta(double z) {
    double shift = 0;
    while (z < 10) {
        shift += (z + 0.5) * std::log1p(1 / z) - 1;
        z += 1;
    }
    const double r = 1 / z, r2 = r * r;
    const double series =
        r * (1.0 / 12 -
             r2 * (1.0 / 360 -
                   r2 * (1.0 / 1260 -
                         r2 * (1.0 / 1680 - r2 * (1.0 / 1188 - r2 * (691.0 / 360360 - r2 * (1.0 / 156)))))));
    return series + shift;
}

double beta_binomial_upper_log_sum(int64_t x, int64_t s, double a, double b) {
    const partial_sum t = upward_sum(x, s, a, b);
    return t.log_p + std::log(t.sum);
}

double beta_binomial_log_point(int64_t k, int64_t s, double a, double b) {
    if (!valid(s, a, b) || k < 0 || k > s) return std::numeric_limits<double>::quiet_NaN();
    const double kd = static_cast<double>(k), jd = static_cast<double>(s - k);
    const double s2 = static_cast<double>(s) + 2;
    const double_pair ka = two_sum(kd, a), jb = two_sum(jd, b);
    const double_pair n = add(ka, jb);
    const double_pair dev = add(deviance(kd + 1, divide(times_whole(s2, ka), n)),
                                deviance(jd + 1, divide(times_whole(s2, jb), n)));
    // u = k b - j a, exactly apart from one rounding.
    const double u = add(two_product(kd, b), negate(two_product(jd, a))).hi;
    // 1 + u / (N a) = ((k + a) / N) ((a + b) / a), and so for b.
    const double sum_ab = a + b;
    const double shapes = a * log1p_minus(u / (n.hi * a), (ka.hi / n.hi) * (sum_ab / a)) +
                          b * log1p_minus((-u) / (n.hi * b), (jb.hi / n.hi) * (sum_ab / b));
    // T = R^(3/2) sqrt((k + 1)(j + 1) / ((s + 2) N) a b / (a + b)) / (s + 1),
    // R = (N / (k + a)) (N / (j + b)): what is left of the square roots and of
    // -ln p - ln q, in the double range for every argument allowed.
    const double ratio = (n.hi / ka.hi) * (n.hi / jb.hi);
    const double t = ratio * std::sqrt(ratio * ((((kd + 1) * (jd + 1)) / (s2 * n.hi)) * ((a * b) / (a + b)))) /
                     (static_cast<double>(s) + 1);
    const double remainders = ((stirling_delta(ka.hi) - stirling_delta(kd + 1)) +
                               (stirling_delta(jb.hi) - stirling_delta(jd + 1))) +
                              ((stirling_delta(s2) - stirling_delta(n.hi)) +
                               (stirling_delta(a + b) - (stirling_delta(a) + stirling_delta(b))));
    return ((shapes - dev.hi) + ((std::log(t) - LN_SQRT_2PI) + remainders)) - dev.lo;
}

beta_binomial_tails_result beta_binomial_tails(int64_t x, int64_t s, double a, double b) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!valid(s, a, b) || x < 0 || x > s) return {nan, nan, nan, nan, false};
    // x above the mean when x b > (s - x) a: the same two products, swapped,
    // decide the call with the libraries swapped, so it takes the mirror
    // branch (and a tie, neither).
    const double above = static_cast<double>(x) * b, below = static_cast<double>(s - x) * a;
    if (above > below && integrated(x, s, a, b)) return from_one_integral(x, s, a, b);
    if (below > above && integrated(s - x, s, b, a)) {
        const beta_binomial_tails_result m = from_one_integral(s - x, s, b, a);
        return {m.upper, m.lower, m.log_upper, m.log_lower, true};
    }
    const tail_value up = upper_tail_of(x, s, a, b);
    const tail_value low = upper_tail_of(s - x, s, b, a);
    return {low.value, up.value, low.log, up.log, true};
}

}  // namespace quorvel::detail
