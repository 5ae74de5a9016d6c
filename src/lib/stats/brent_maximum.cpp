/*
 * Finds the largest value of f on [a, b] by minimising g = -f, with one new evaluation a pass. The
 * bracket [a, b] closes in on the best point x, while w and v keep earlier good points so that a
 * parabola can be laid through all three. The calls to f come one after another, so f may reuse
 * its own buffers between them.
 */
#include "lib/stats/brent_maximum.h"

#include <cmath>
#include <limits>

namespace quorvel::detail {

double brent_maximum(const std::function<double(double)> &f, double a, double b, double tol) {
    // Minimise g = -f.
    const auto g = [&](double t) { return -f(t); };
    const double golden = (3 - std::sqrt(5.0)) * 0.5;  // the golden section's smaller share
    const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
    double v = a + golden * (b - a), w = v, x = v;
    double d = 0, e = 0;
    double fx = g(x), fv = fx, fw = fx;
    const double tol3 = tol / 3;
    for (;;) {
        const double xm = (a + b) * 0.5;
        const double tol1 = eps * std::fabs(x) + tol3;
        const double t2 = tol1 * 2;
        // This holds once both ends are within t2 of x: with x in the middle, when (b - a) / 2 <=
        // t2.
        if (std::fabs(x - xm) <= t2 - (b - a) * 0.5) break;
        double p = 0, q = 0, r = 0;
        if (std::fabs(e) > tol1) {  // a parabola through x, w, v
            r = (x - w) * (fx - fv);
            q = (x - v) * (fx - fw);
            p = (x - v) * q - (x - w) * r;
            q = (q - r) * 2;
            if (q > 0) p = -p; else q = -q;
            r = e;
            e = d;
        }
        double u;
        // Where no parabola was fitted p, q and r are all 0, so the first test holds and the
        // golden-section step is taken.
        if (std::fabs(p) >= std::fabs(q * 0.5 * r) || p <= q * (a - x) || p >= q * (b - x)) {
            e = x < xm ? b - x : a - x;  // a golden-section step
            d = golden * e;
        } else {
            d = p / q;  // the parabola's step, not too near the ends
            u = x + d;
            if (u - a < t2 || b - u < t2) {
                d = tol1;
                if (x >= xm) d = -d;
            }
        }
        // A step is at least tol1 long, as values of g at closer points could differ by rounding
        // alone.
        if (std::fabs(d) >= tol1) u = x + d;
        else if (d > 0) u = x + tol1;
        else u = x - tol1;
        const double fu = g(u);
        if (fu <= fx) {
            if (u < x) b = x; else a = x;
            v = w; w = x; x = u;
            fv = fw; fw = fx; fx = fu;
        } else {
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw;
                w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    return x;
}

}  // namespace quorvel::detail
