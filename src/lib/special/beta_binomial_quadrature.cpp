#include "lib/special/beta_binomial_quadrature.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/special/beta_binomial.h"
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
// How far out the integral is taken, in widths of its two sides: on the
// left both factors fall (the product is close to a Gaussian of width w),
// on the right only the beta density does, and perhaps slowly.
constexpr double LEFT_REACH = 16;
constexpr double REACH = 40;
// How far below its peak (in e-folds) the integrand is left, past the peak.
constexpr double PAST_PEAK = 70;


// k ln(k / m) + m - k for real k > 0, m > 0: near k = m from its series in
// v = (k - m) / (k + m), (k - m) v + 2 k (v^3/3 + v^5/5 + ...), elsewhere
// directly.
double real_deviance(double k, double_pair m) {
    const double d = (k - m.hi) - m.lo;
    const double v = d / (k + m.hi);
    if (std::fabs(v) < 0.1) {
        const double v2 = v * v;
        double series = 1.0 / 27;
        for (int n = 25; n >= 3; n -= 2) series = 1.0 / n + v2 * series;
        return d * v + 2 * k * (v * v2) * series;
    }
    return k * std::log(k / (m.hi + m.lo)) - d;
}

// ln P(Bin(s, t) >= x) = ln I_t(x, s - x + 1), the lower tail count_tails
// gives at x - 1. Its logarithms are formed only where that tail is below
// the normal range (forming both costs a third of its time); elsewhere
// from the tail computed directly, the lower one or one minus the upper.
double log_binomial_upper(double xd, double sd, const split_ratio &r) {
    const count_tails_result c = count_tails(xd - 1, sd - xd, r, MAXIT_EXTENDED, tail_logs::when_tiny);
    if (!(c.lower >= std::numeric_limits<double>::min())) return c.log_lower;
    return c.above_direct ? std::log1p(-c.above) : std::log(c.lower);
}

}  // namespace

double beta_binomial_upper_log_quadrature(int64_t x, int64_t s, double a, double b) {
    const double sd = static_cast<double>(s), xd = static_cast<double>(x);
    const double n = a + b;
    // The two widths, and the peak of the product of two Gaussians that
    // stand in for the binomial tail's edge and the beta density.
    const double tc = xd / sd;
    const double var_b = tc * (1 - tc) / sd;
    const double var_t = (a * b) / ((n * n) * (n + 1));
    const double tm = a / n;
    const double peak = (tc * var_t + tm * var_b) / (var_t + var_b);
    const double w = std::sqrt((var_t * var_b) / (var_t + var_b));
    const double wide = std::max(std::sqrt(var_t), w);
    const double t_lo = std::max(0.0, peak - LEFT_REACH * w), t_hi = std::min(1.0, peak + REACH * wide);
    const double u_lo = std::asinh((t_lo - peak) / w), u_hi = std::asinh((t_hi - peak) / w);
    const int panels = std::max(1, static_cast<int>(std::ceil((u_hi - u_lo) / PANEL)));
    const double h = (u_hi - u_lo) / panels;
    // The beta density's constant: ln sqrt(a b / n) - ln sqrt(2 pi) - d(a) - d(b) + d(n).
    const double constant = (0.5 * std::log((a * b) / n) - LN_SQRT_2PI) +
                            ((stirling_delta(n) - stirling_delta(a)) - stirling_delta(b));
    // The logarithms of the terms, summed relative to the largest.
    double logs[16 * 64];
    const int count = std::min(panels, 64) * 16;
    int evaluated = 0;
    double most = -std::numeric_limits<double>::infinity();
    // The integrand in t (the density times the binomial tail) is
    // log-concave, a product of two log-concave factors (a, b >= 1). Past
    // its largest value f* at t*, once it is below f* e^-PAST_PEAK at t1,
    // the rest is below f(t1) (t1 - t*) / PAST_PEAK, itself below e^-PAST_PEAK
    // of the integral from t* to t1: the panels beyond change no bit of the
    // sum, to which they would be added last.
    double best_f = -std::numeric_limits<double>::infinity();
    bool past_peak = false;
    for (int p = 0, i = 0; p < std::min(panels, 64) && !past_peak; p++) {
        for (const node &g : rule16) {
            const double u = u_lo + (p + g.u) * h;
            const double t = peak + w * std::sinh(u);
            double term = -std::numeric_limits<double>::infinity();
            if (t > 0 && t < 1) {
                const split_ratio r = split(t);
                // Far above the edge the binomial tail is 1 to the double's
                // precision: by Chernoff's bound its complement P(Bin(s, t)
                // <= x - 1) is below exp(-s KL((x - 1) / s, t)) < e^-45.
                double log_tail = 0;
                const double q = (xd - 1) / sd;
                const double kl = (q > 0 ? q * std::log(q / t) : 0.0) +
                                  (1 - q) * std::log((1 - q) / (r.q.hi + r.q.lo));
                if (!(t > q && sd * kl > 45)) log_tail = log_binomial_upper(xd, sd, r);
                const double_pair nt = two_product(n, t);
                const double_pair nq = two_sum(n * r.q.hi, n * r.q.lo);
                const double log_density = ((constant - std::log(t * (r.q.hi + r.q.lo))) -
                                            (real_deviance(a, nt) + real_deviance(b, nq)));
                const double log_f = log_density + log_tail;
                term = log_f + std::log((g.w * h) * (w * std::cosh(u)));
                if (log_f > best_f) best_f = log_f;
                else if (log_f < best_f - PAST_PEAK) past_peak = true;
            }
            logs[i++] = term;
            evaluated = i;
            most = std::max(most, term);
        }
    }
    double sum = 0;
    for (int i = 0; i < count && i < evaluated; i++) sum += std::exp(logs[i] - most);
    return most + std::log(sum);
}

}  // namespace quorvel::detail
