#include "lib/special/gamma_tails.h"

#include "lib/special/log_gamma.h"

#include <cmath>
#include <limits>

namespace quorvel::detail {

namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr int MAX_TERMS = 100000;  // the series and the fraction converge long before

// ln(t^a e^-t / Gamma(a)), the factor both forms share.
// (log_gamma_a = ln Gamma(a), formed once by the caller.)
double log_front(double a, double t, double log_gamma_a) { return a * std::log(t) - t - log_gamma_a; }

// ln P by the series P = t^a e^-t / Gamma(a + 1) * sum t^n / ((a+1)...(a+n)).
double log_lower_series(double a, double t, double lga) {
    double term = 1, sum = 1;
    for (int n = 1; n < MAX_TERMS; n++) {
        term *= t / (a + n);
        sum += term;
        if (term < sum * EPS) break;
    }
    return log_front(a, t, lga) - std::log(a) + std::log(sum);
}

// ln Q by Legendre's continued fraction
//   Q = t^a e^-t / Gamma(a) * 1 / (t + 1 - a - 1 (1 - a) / (t + 3 - a - 2 (2 - a) / (t + 5 - a - ...)))
// evaluated forwards by Lentz's method.
double log_upper_fraction(double a, double t, double lga) {
    constexpr double TINY = 1e-300;
    double b = t + 1 - a;
    double c = 1 / TINY, d = 1 / b, h = d;
    for (int n = 1; n < MAX_TERMS; n++) {
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < TINY) d = TINY;
        c = b + an / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < EPS) break;
    }
    return log_front(a, t, lga) + std::log(h);
}

double lower_of(double a, double t, double lga) {
    if (t <= 0) return -INF;
    if (t == INF) return 0;
    if (t < a + 1) return log_lower_series(a, t, lga);
    return std::log1p(-std::exp(log_upper_fraction(a, t, lga)));
}

double upper_of(double a, double t, double lga) {
    if (t <= 0) return 0;
    if (t == INF) return -INF;
    if (t < a + 1) return std::log1p(-std::exp(log_lower_series(a, t, lga)));
    return log_upper_fraction(a, t, lga);
}

}  // namespace

double log_gamma_lower(double a, double t) { return lower_of(a, t, log_gamma(a)); }
double log_gamma_upper(double a, double t) { return upper_of(a, t, log_gamma(a)); }

double gamma_quantile(double a, double log_p, bool lower, double start) {
    return gamma_quantile_at(a, log_gamma(a), log_p, lower, start);
}

double gamma_quantile_at(double a, double lga, double log_p, bool lower, double start) {
    if (log_p == -INF) return lower ? 0 : INF;
    if (log_p >= 0) return lower ? INF : 0;
    // f(u) = sign (tail(e^u) - log_p) rises in u = ln t; Halley's steps
    // from the start, inside the bracket [lo, hi] of the points seen so far
    // (a step out of it halves the bracket once both ends are known, else
    // moves by at most 2 in u). Its derivatives are cheap: with
    // g = t density / tail, f' = g, f'' = g w for w = a - t - sign g, and
    // f''' = g (w^2 - t - sign g w).
    const double sign = lower ? 1 : -1;
    double lo = -INF, hi = INF;
    double u = start > 0 && std::isfinite(start) ? std::log(start) : std::log(a);
    for (int iteration = 0; iteration < 200; iteration++) {
        const double t = std::exp(u);
        const double log_tail = lower ? lower_of(a, t, lga) : upper_of(a, t, lga);
        const double fu = sign * (log_tail - log_p);
        if (fu == 0) break;
        if (fu < 0) lo = u; else hi = u;
        const double g = std::exp(log_front(a, t, lga) - log_tail);
        const double newton = fu / g;
        const double w = a - t - sign * g;
        const double bend = 1 - newton * w / 2;
        // Halley's step where its correction is mild, else Newton's.
        const bool halley = bend > 0.5 && bend < 2;
        const double step = halley ? newton / bend : newton;
        double next = u - step;
        // After Halley's step h the error is about h^3 (f'''/(6 f') -
        // (f''/f')^2 / 4), less than h^3 (w^2 + t + g |w|): once that is
        // below a tenth of the rounding of u, the step is taken unevaluated.
        const double h = std::fabs(step), aw = std::fabs(w);
        const double scale = 4 * EPS * std::fmax(1, std::fabs(u));
        if (halley && h * h * h * (aw * aw + t + g * aw) <= scale / 40) {
            u = next;
            break;
        }
        // Converged: a step within rounding of u (which may round to u
        // itself, at the bracket's end).
        if (h <= scale) {
            u = next;
            break;
        }
        if (!(next > lo && next < hi)) {
            if (std::isfinite(lo) && std::isfinite(hi)) next = (lo + hi) / 2;
            else next = fu < 0 ? u + 2 : u - 2;
        }
        if (hi - lo <= scale) {
            u = next;
            break;
        }
        u = next;
    }
    return std::exp(u);
}

}  // namespace quorvel::detail
