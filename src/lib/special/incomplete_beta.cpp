// Regularized incomplete beta function I_x(a, b).
//
// betai evaluates the prefactor F = x^a (1-x)^b / B(a, b) through gammln and
// multiplies it by the continued fraction of betacf (modified Lentz method),
// on whichever side of the distribution's mean the fraction converges fast.
// gammln is the Lanczos approximation with gamma = 5 and six terms.
// Every formula is evaluated in the order written; the results are part of
// the program's output, so nothing here may be reordered or fused.
#include "lib/special/incomplete_beta.h"

#include "lib/special/binomial_point.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvel::detail {

namespace {

// Lentz factors smaller than this in magnitude are replaced by it, so that
// no division by (nearly) zero happens.
constexpr double FPMIN = 1e-30;
// Stopping bound for |delta - 1|. It lies far below the spacing of doubles
// next to 1, so the loop stops only on a delta of exactly 1.0.
constexpr double EPS = 3e-30;

inline double floored(double v) { return std::fabs(v) < FPMIN ? FPMIN : v; }

// F = x^a (1 - x)^b Gamma(a + b) / (Gamma(a) Gamma(b)) for large a and b.
// Formed from ln Gamma values of about (a + b) ln(a + b), F loses about
// (a + b) ln(a + b) units of rounding: 1e-5 relative at 2^31. Written with
// Stirling's series instead, the large terms cancel exactly:
//   ln F = -(D(a, n x) + D(b, n (1 - x))) + ln sqrt(a b / (2 pi n))
//          + r(n) - r(a) - r(b),   n = a + b, D the deviance, r the remainder.
// (The deviance and the remainder are the point probabilities' own,
// binomial_point.h; a and b are whole numbers here.)
double deep_prefactor(double a, double b, double x) {
    const double n = a + b;
    const double_pair da = deviance(a, double_pair{n * x, 0}), db = deviance(b, double_pair{n * (1 - x), 0});
    const double d = (da.hi + db.hi) + (da.lo + db.lo);
    const double log_scale = 0.5 * std::log((a / n) * b) - 0.91893853320467274178;
    return std::exp((log_scale - d) + (stirling_remainder(n) - stirling_remainder(a)) -
                    stirling_remainder(b));
}

}  // namespace

double gammln(double z) {
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                  24.01409824083091,     -1.231739572450155,
                                  0.001208650973866179,  -5.395239384953e-6};
    double t = z + 5.5;
    t = t - (z + 0.5) * std::log(t);
    double s = 1.000000000190015;
    double w = z;
    for (int j = 0; j < 6; j++) {
        w = w + 1;
        s = s + cof[j] / w;
    }
    // sqrt(2 pi), stored: computing it in double arithmetic gives a value
    // one unit in the last place lower.
    return std::log((2.5066282746310007 * s) / z) - t;
}

status betacf_eval(double a, double b, double x, double *f, int *iterations, int maxit) {
    const double S = a + b;
    const double A1 = a + 1;
    const double A0 = a - 1;
    double C = 1;
    double D = floored(1 - (S * x) / A1);
    D = 1 / D;
    double h = D;
    for (int m = 1; m <= maxit; m++) {
        const int m2 = 2 * m;
        double t = ((b - m) * m * x) / ((m2 + a) * (m2 + A0));
        D = floored(1 + t * D);
        C = floored(1 + t / C);
        D = 1 / D;
        h = (D * C) * h;
        t = ((-(m + a)) * (m + S) * x) / ((m2 + a) * (m2 + A1));
        D = floored(1 + t * D);
        C = floored(1 + t / C);
        D = 1 / D;
        const double delta = D * C;
        h = h * delta;
        if (std::fabs(delta - 1) < EPS) {
            *f = h;
            *iterations = m;
            return status::ok;
        }
    }
    *iterations = maxit;
    return status::no_convergence;
}

beta_result betai_eval(double a, double b, double x, int maxit) {
    beta_result r{};
    if (x < 0 || x > 1) {
        r.status = status::bad_ratio;
        return r;
    }
    double F;
    if (x == 0 || x == 1)
        F = 0;
    else
        F = std::exp(((gammln(a + b) - gammln(a)) - gammln(b) + a * std::log(x)) +
                     b * std::log(1 - x));
    double cf = 0;
    const bool complemented = betai_complements(a, b, x);
    if (!complemented)
        r.status = betacf_eval(a, b, x, &cf, &r.iterations, maxit);
    else
        r.status = betacf_eval(b, a, 1 - x, &cf, &r.iterations, maxit);
    // Beyond the classic limit (where quorvel has no value to keep) the
    // arguments are large, and F is formed the accurate way.
    if (r.iterations > MAXIT && r.status == status::ok && x > 0 && x < 1 && a >= 1000 && b >= 1000)
        F = deep_prefactor(a, b, x);
    if (!complemented) {
        r.fraction = (F * cf) / a;
        r.value = r.fraction;
    } else {
        r.fraction = (F * cf) / b;
        r.value = 1 - r.fraction;
        r.complemented = true;
    }
    return r;
}

}  // namespace quorvel::detail
