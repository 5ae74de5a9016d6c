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

// ln P by the series P = t^a e^-t / Gamma(a + 1) * sum t^n / ((a+1)...(a+n)),
// front = log_front(a, t, lga).
double log_lower_series(double a, double t, double front) {
    double term = 1, sum = 1;
    for (int n = 1; n < MAX_TERMS; n++) {
        term *= t / (a + n);
        sum += term;
        if (term < sum * EPS) break;
    }
    return front - std::log(a) + std::log(sum);
}

// ln Q by Legendre's continued fraction
//   Q = t^a e^-t / Gamma(a) * 1 / (t + 1 - a - 1 (1 - a) / (t + 3 - a - 2 (2 - a) / (t + 5 - a - ...)))
// evaluated forwards by Lentz's method; front as for the series.
double log_upper_fraction(double a, double t, double front) {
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
    return front + std::log(h);
}

// The tails, with the front they share formed once (the quantile's slope
// needs it too).
double lower_of(double a, double t, double lga, double *front) {
    *front = log_front(a, t, lga);
    if (t <= 0) return -INF;
    if (t == INF) return 0;
    if (t < a + 1) return log_lower_series(a, t, *front);
    return std::log1p(-std::exp(log_upper_fraction(a, t, *front)));
}

double upper_of(double a, double t, double lga, double *front) {
    *front = log_front(a, t, lga);
    if (t <= 0) return 0;
    if (t == INF) return -INF;
    if (t < a + 1) return std::log1p(-std::exp(log_lower_series(a, t, *front)));
    return log_upper_fraction(a, t, *front);
}

}  // namespace

double log_gamma_lower(double a, double t) {
    double front;
    return lower_of(a, t, log_gamma(a), &front);
}
double log_gamma_upper(double a, double t) {
    double front;
    return upper_of(a, t, log_gamma(a), &front);
}

double gamma_quantile(double a, double log_p, bool lower, double start) {
    return gamma_quantile_at(a, log_gamma(a), log_p, lower, start);
}

double gamma_quantile_at(double a, double lga, double log_p, bool lower, double start) {
    if (log_p == -INF) return lower ? 0 : INF;
    if (log_p >= 0) return lower ? INF : 0;
    // f(u) = sign (tail(e^u) - log_p) rises in u = ln t. Its derivatives
    // are cheap: with g = t density / tail (f' = g), dg/du = g w for
    // w = a - t - sign g, and dt/du = t. So each step is the series
    // reversion of f to the fourth order (its error of the fifth order in
    // Newton's step), from the start, inside the bracket [lo, hi] of the
    // points seen so far (a step out of it halves the bracket once both
    // ends are known, else moves by at most 2 in u).
    const double sign = lower ? 1 : -1;
    double lo = -INF, hi = INF;
    double u = start > 0 && std::isfinite(start) ? std::log(start) : std::log(a);
    for (int iteration = 0; iteration < 200; iteration++) {
        const double t = std::exp(u);
        double front;
        const double log_tail = lower ? lower_of(a, t, lga, &front) : upper_of(a, t, lga, &front);
        const double fu = sign * (log_tail - log_p);
        if (fu == 0) break;
        if (fu < 0) lo = u; else hi = u;
        const double g = std::exp(front - log_tail);
        // n: Newton's step; c_k = f^(k) / (k! f'): w / 2, (w^2 + q) / 6 and
        // (w^3 + 3 w q + r) / 24, with q = dw/du and r = d^2w/du^2.
        const double n = -fu / g;
        const double w = a - t - sign * g;
        const double q = -t - sign * g * w;
        const double r = -t - sign * g * (w * w + q);
        const double c2 = w / 2, c3 = (w * w + q) / 6, c4 = (w * (w * w) + 3 * (w * q) + r) / 24;
        // The reversion where its terms fall fast (|c_k| n^(k-1) small),
        // else Newton's step alone. The rate is at least 1, for t's own
        // derivatives in u do not fall with their order: where w and g are
        // flat (t far below a) they alone bend f.
        const double rate = std::fmax(std::fmax(1.0, std::fabs(c2)),
                                      std::fmax(std::sqrt(std::fabs(c3)), std::cbrt(std::fabs(c4))));
        const double rn = rate * std::fabs(n);
        const bool series = rn < 0.1;
        const double step = series
            ? n * (1 + n * (-c2 + n * ((2 * (c2 * c2) - c3) + n * ((5 * (c2 * c3) - 5 * (c2 * (c2 * c2))) - c4))))
            : n;
        double next = u + step;
        // The reversion's error, about 14 rate^4 |n|^5, below a tenth of
        // the rounding of u: the step is taken unevaluated.
        const double scale = 4 * EPS * std::fmax(1, std::fabs(u));
        if (series && 14 * (rn * rn) * (rn * rn) * std::fabs(n) <= scale / 40) {
            u = next;
            break;
        }
        // Converged: a step within rounding of u (which may round to u
        // itself, at the bracket's end).
        if (std::fabs(step) <= scale) {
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
