#include "lib/special/gamma_tails.h"

#include <cmath>
#include <limits>

namespace quorvel::detail {

namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr int MAX_TERMS = 100000;  // the series and the fraction converge long before

// ln(t^a e^-t / Gamma(a)), the factor both forms share.
double log_front(double a, double t) { return a * std::log(t) - t - std::lgamma(a); }

// ln P by the series P = t^a e^-t / Gamma(a + 1) * sum t^n / ((a+1)...(a+n)).
double log_lower_series(double a, double t) {
    double term = 1, sum = 1;
    for (int n = 1; n < MAX_TERMS; n++) {
        term *= t / (a + n);
        sum += term;
        if (term < sum * EPS) break;
    }
    return log_front(a, t) - std::log(a) + std::log(sum);
}

// ln Q by Legendre's continued fraction
//   Q = t^a e^-t / Gamma(a) * 1 / (t + 1 - a - 1 (1 - a) / (t + 3 - a - 2 (2 - a) / (t + 5 - a - ...)))
// evaluated forwards by Lentz's method.
double log_upper_fraction(double a, double t) {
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
    return log_front(a, t) + std::log(h);
}

}  // namespace

double log_gamma_lower(double a, double t) {
    if (t <= 0) return -INF;
    if (t == INF) return 0;
    if (t < a + 1) return log_lower_series(a, t);
    return std::log1p(-std::exp(log_upper_fraction(a, t)));
}

double log_gamma_upper(double a, double t) {
    if (t <= 0) return 0;
    if (t == INF) return -INF;
    if (t < a + 1) return std::log1p(-std::exp(log_lower_series(a, t)));
    return log_upper_fraction(a, t);
}

double gamma_quantile(double a, double log_p, bool lower) {
    if (log_p == -INF) return lower ? 0 : INF;
    if (log_p >= 0) return lower ? INF : 0;
    const auto tail = [&](double t) { return lower ? log_gamma_lower(a, t) : log_gamma_upper(a, t); };
    // The tail rises with t (lower) or falls (upper): f(u) = sign (tail(e^u) - log_p)
    // rises in u = ln t. A bracket [lo, hi] around the root, grown from the mean.
    const double sign = lower ? 1 : -1;
    const auto f = [&](double u) { return sign * (tail(std::exp(u)) - log_p); };
    double u = std::log(a);
    double fu = f(u);
    double lo = u, hi = u, step = 1;
    if (fu < 0) {
        do { lo = hi; hi = u + step; step *= 2; } while (f(hi) < 0 && hi < 710);
    } else {
        do { hi = lo; lo = u - step; step *= 2; } while (f(lo) > 0 && lo > -750);
    }
    u = (lo + hi) / 2;
    for (int iteration = 0; iteration < 200; iteration++) {
        fu = f(u);
        if (fu == 0) break;
        if (fu < 0) lo = u; else hi = u;
        // d tail / du = t * density / tail, the density e^(log_front) / t.
        const double t = std::exp(u);
        const double log_tail = fu * sign + log_p;
        const double slope = std::exp(log_front(a, t) - log_tail);  // |d tail / du|
        double next = u - fu / slope;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (std::fabs(next - u) <= 4 * EPS * std::fmax(1, std::fabs(u)) || hi - lo <= 4 * EPS * std::fmax(1, std::fabs(u))) {
            u = next;
            break;
        }
        u = next;
    }
    return std::exp(u);
}

}  // namespace quorvel::detail
