#include "lib/special/beta_binomial_quadrature.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/special/beta_binomial.h"
#include "lib/special/beta_fraction.h"
#include "lib/special/binomial_point.h"
#include "lib/special/count_tails.h"
#include "lib/special/exact_sum.h"
#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

namespace {

constexpr double LN_SQRT_2PI = 0.91893853320467274178;  // ln sqrt(2 pi)

// Gauss-Legendre nodes and weights on [0, 1] (tests/tools/gauss_legendre.py 16).
struct node {
    double u, w;
};
constexpr node rule16[] = {
    {0.005299532504175033, 0.013576229705877048}, {0.02771248846338371, 0.031126761969323947},
    {0.06718439880608412, 0.04757925584124639},   {0.12229779582249849, 0.06231448562776694},
    {0.19106187779867811, 0.07479799440828837},   {0.2709916111713863, 0.08457825969750127},
    {0.35919822461037054, 0.09130170752246179},   {0.4524937450811813, 0.09472530522753425},
    {0.5475062549188188, 0.09472530522753425},    {0.6408017753896295, 0.09130170752246179},
    {0.7290083888286137, 0.08457825969750127},    {0.8089381222013219, 0.07479799440828837},
    {0.8777022041775016, 0.06231448562776694},    {0.9328156011939158, 0.04757925584124639},
    {0.9722875115366163, 0.031126761969323947},   {0.994700467495825, 0.013576229705877048},
};

// The widest panel in u: the integrand is a bump of width about 1 there,
// which 16 points take to the double's precision on panels of this width.
constexpr double PANEL = 1.0;
// How far below the peak the rule starts, in widths: both factors fall
// there (the product is close to a Gaussian of width w). On the right the
// rule runs to where the binomial tail is flat, the density's tail beyond.
constexpr double LEFT_REACH = 16;
constexpr int MAX_PANELS = 64;
// How far below its peak (in e-folds) the integrand is left, past the peak.
constexpr double PAST_PEAK = 70;



// ln P(Bin(s, t) >= x) = ln I_t(x, s - x + 1), the lower tail count_tails
// gives at x - 1. Its logarithms are formed only where that tail is below
// the normal range (forming both costs a third of its time); elsewhere
// from the tail computed directly, the lower one or one minus the upper.
double log_binomial_upper(double xd, double sd, const split_ratio &r) {
    const count_tails_result c = count_tails(xd - 1, sd - xd, r, MAXIT_EXTENDED, tail_logs::when_tiny);
    if (!(c.lower >= std::numeric_limits<double>::min())) return c.log_lower;
    return c.above_direct ? std::log1p(-c.above) : std::log(c.lower);
}


// s KL((x - 1) / s, t), the exponent of Chernoff's bound on P(Bin(s, t) <= x - 1).
double kl_from_edge(double xd, double sd, double t, double q_t) {
    const double e = (xd - 1) / sd;
    return (e > 0 ? e * std::log(e / t) : 0.0) + (1 - e) * std::log((1 - e) / q_t);
}

// The t above which P(Bin(s, t) >= x) is 1 but for less than e^-46 (1 if
// there is none short of it): where s KL((x - 1) / s, t) reaches 46, found
// by steps growing from the binomial's width.
double flat_from(double xd, double sd) {
    const double e = (xd - 1) / sd;
    double step = std::max(std::sqrt((92 * e) * (1 - e) / sd), 46 / sd);
    for (;;) {
        const double t = e + step;
        if (!(t < 1)) return 1;
        if (sd * kl_from_edge(xd, sd, t, 1 - t) >= 46) return t;
        step *= 1.25;
    }
}

// n t for a pair t.
double_pair times(double n, double_pair t) {
    const double_pair p = two_product(n, t.hi);
    return two_sum(p.hi, p.lo + n * t.lo);
}

// ln of the integral of the Beta(a, b) density from t1 to 1, I_(1 - t1)(b, a),
// by the continued fraction on the near side of its mean (1 - t1 lies below
// b / (a + b) here, t1 being past the edge and the edge past the mean):
// I_q(b, a) = q^b (1 - q)^(a - 1) / (b B(a, b)) F, the factor in deviance form.
double log_density_above(double t1, double a, double b, double constant) {
    const double n = a + b;
    const double_pair q1 = two_sum(1.0, -t1);
    const double_pair nt = two_product(n, t1), nq = times(n, q1);
    const fraction_result f = q1.hi <= 0.5 ? beta_fraction_in_x(b, a, q1.hi, MAXIT_EXTENDED)
                                           : beta_fraction(b, a, q1.hi / t1, MAXIT_EXTENDED);
    return ((constant - (real_deviance(a, nt) + real_deviance(b, nq))) - (std::log(t1) + std::log(b))) +
           std::log(f.value);
}

}  // namespace

// k ln(k / m) + m - k for real k > 0, m > 0: near k = m from its series in
// v = (k - m) / (k + m), (k - m) v + 2 k (v^3/3 + v^5/5 + ...), to |v| = 1/2
// (v^2 / 4 falls below 2^-60 in 30 terms), elsewhere directly: nearer,
// k ln(k / m) is many times the result, and its rounding with it (at k = 100,
// m = 78.6 the direct form was off by 7e-15 of 2.67).
double real_deviance(double k, double_pair m) {
    const double d = (k - m.hi) - m.lo;
    const double v = d / (k + m.hi);
    const double v2 = v * v;
    if (std::fabs(v) < 0.1) {
        double series = 1.0 / 27;
        for (int n = 25; n >= 3; n -= 2) series = 1.0 / n + v2 * series;
        return d * v + 2 * k * (v * v2) * series;
    }
    if (std::fabs(v) < 0.5) {
        double series = 1.0 / 63;
        for (int n = 61; n >= 3; n -= 2) series = 1.0 / n + v2 * series;
        return d * v + 2 * k * (v * v2) * series;
    }
    return k * std::log(k / (m.hi + m.lo)) - d;
}

double beta_binomial_upper_log_quadrature(int64_t x, int64_t s, double a, double b) {
    const double sd = static_cast<double>(s), xd = static_cast<double>(x);
    const double n = a + b;
    const double tc = xd / sd;
    // The peak: the mode of t^(x + a - 1) (1 - t)^(s - x + b - 1), the
    // density times the binomial point probability that the tail is close
    // to below its edge, and no further than the edge (near the mean the
    // tail is a step there); the width, that mode's.
    const double peak = std::min(tc, (xd + (a - 1)) / (sd + (n - 2)));
    const double w = std::sqrt((peak * (1 - peak)) / (sd + n));
    const double t1 = flat_from(xd, sd);
    const double t_lo = std::max(0.0, peak - LEFT_REACH * w);
    const double u_lo = std::asinh((t_lo - peak) / w), u_hi = std::asinh((t1 - peak) / w);
    const int panels = std::min(MAX_PANELS, std::max(1, static_cast<int>(std::ceil((u_hi - u_lo) / PANEL))));
    const double h = (u_hi - u_lo) / panels;
    // The beta density's constant: ln sqrt(a b / n) - ln sqrt(2 pi) - d(a) - d(b) + d(n).
    const double constant = (0.5 * std::log((a * b) / n) - LN_SQRT_2PI) +
                            ((stirling_delta(n) - stirling_delta(a)) - stirling_delta(b));
    // The logarithms of the terms, summed relative to the largest.
    double logs[16 * MAX_PANELS + 1];
    int count = 0;
    double most = -std::numeric_limits<double>::infinity();
    // The integrand in t (the density times the binomial tail) is
    // log-concave, a product of two log-concave factors, where a, b >= 1
    // (a shape below 1 makes the density monotone, or U-shaped with ends
    // of polynomial order, so that past the peak it falls no faster). Past
    // its largest value f* at t*, once it is below f* e^-PAST_PEAK at t1,
    // the rest is below f(t1) (t1 - t*) / PAST_PEAK, itself below e^-PAST_PEAK
    // of the integral from t* to t1: the panels beyond change no bit of the
    // sum, to which they would be added last.
    double best_f = -std::numeric_limits<double>::infinity();
    bool past_peak = false;
    for (int p = 0; p < panels && !past_peak; p++) {
        for (const node &g : rule16) {
            const double u = u_lo + (p + g.u) * h;
            // t = peak + w sinh(u) and 1 - t to twice the working precision:
            // the binomial tail changes by its whole size over a width w, so
            // t rounded to a double (an error of t 2^-53, thousands of
            // widths' 2^-53 at large counts) would move every node by more
            // than the rule's own error.
            const double_pair offset = two_product(w, std::sinh(u));
            const double_pair t0 = two_sum(peak, offset.hi);
            const double_pair t = two_sum(t0.hi, t0.lo + offset.lo);
            const double_pair q0 = two_sum(1.0, -t.hi);
            const double_pair q = two_sum(q0.hi, q0.lo - t.lo);
            double term = -std::numeric_limits<double>::infinity();
            if (t.hi > 0 && t.hi < 1 && q.hi > 0) {
                split_ratio r = split(t.hi);
                r.q = q;
                r.p_lo = t.lo;
                // Far above the edge the binomial tail is 1 to the double's
                // precision: by Chernoff's bound its complement P(Bin(s, t)
                // <= x - 1) is below exp(-s KL((x - 1) / s, t)) < e^-45.
                double log_tail = 0;
                if (!(t.hi > (xd - 1) / sd && sd * kl_from_edge(xd, sd, t.hi, q.hi) > 45))
                    log_tail = log_binomial_upper(xd, sd, r);
                const double_pair nt = times(n, t), nq = times(n, q);
                const double log_density =
                    ((constant - std::log(t.hi * q.hi)) - (real_deviance(a, nt) + real_deviance(b, nq)));
                const double log_f = log_density + log_tail;
                term = log_f + std::log((g.w * h) * (w * std::cosh(u)));
                if (log_f > best_f) best_f = log_f;
                else if (log_f < best_f - PAST_PEAK) past_peak = true;
            }
            logs[count++] = term;
            most = std::max(most, term);
        }
    }
    // Above t1 the binomial tail is 1 and the integral that of the density.
    if (!past_peak && t1 < 1) {
        const double upper = log_density_above(t1, a, b, constant);
        logs[count++] = upper;
        most = std::max(most, upper);
    }
    double sum = 0;
    for (int i = 0; i < count; i++) sum += std::exp(logs[i] - most);
    return most + std::log(sum);
}

}  // namespace quorvel::detail
