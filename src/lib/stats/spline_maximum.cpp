#include "lib/stats/spline_maximum.h"

#include <cmath>
#include <vector>

namespace quorvel::detail {

namespace {

// S(x) = y[i] + b[i] t + c[i] t^2 + d[i] t^3 on [x[i], x[i+1]], t = x - x[i].
struct spline {
    std::vector<double> b, c, d;
};

spline fmm_spline(const double *x, const double *y, size_t n) {
    spline s{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> &b = s.b, &c = s.c, &d = s.d;
    const size_t last = n - 1;
    d[0] = x[1] - x[0];
    c[1] = (y[1] - y[0]) / d[0];
    for (size_t i = 1; i < last; i++) {
        d[i] = x[i + 1] - x[i];
        b[i] = 2 * (d[i - 1] + d[i]);
        c[i + 1] = (y[i + 1] - y[i]) / d[i];
        c[i] = c[i + 1] - c[i];
    }
    // The end conditions: third derivatives of the cubics through four points.
    b[0] = -d[0];
    b[last] = -d[last - 1];
    c[0] = c[2] / (x[3] - x[1]) - c[1] / (x[2] - x[0]);
    c[last] = c[last - 1] / (x[last] - x[last - 2]) - c[last - 2] / (x[last - 1] - x[last - 3]);
    c[0] = c[0] * d[0] * d[0] / (x[3] - x[0]);
    c[last] = -c[last] * d[last - 1] * d[last - 1] / (x[last] - x[last - 3]);
    for (size_t i = 1; i <= last; i++) {  // forward elimination
        const double t = d[i - 1] / b[i - 1];
        b[i] = b[i] - t * d[i - 1];
        c[i] = c[i] - t * c[i - 1];
    }
    c[last] = c[last] / b[last];  // back substitution
    for (size_t i = last; i-- > 0;) c[i] = (c[i] - d[i] * c[i + 1]) / b[i];
    b[last] = (y[last] - y[last - 1]) / d[last - 1] + d[last - 1] * (c[last - 1] + 2 * c[last]);
    for (size_t i = 0; i < last; i++) {
        b[i] = (y[i + 1] - y[i]) / d[i] - d[i] * (c[i + 1] + 2 * c[i]);
        d[i] = (c[i + 1] - c[i]) / d[i];
        c[i] = 3 * c[i];
    }
    c[last] = 3 * c[last];
    d[last] = d[last - 1];
    return s;
}

}  // namespace

double spline_maximum(const double *x, const double *y, size_t n) {
    size_t top = 0;
    for (size_t i = 1; i < n; i++)
        if (y[i] > y[top]) top = i;
    const spline s = fmm_spline(x, y, n);
    double best_x = x[top], best_y = y[top];
    // The stationary points of the cubic on [x[i], x[i+1]]: the roots of
    // b + 2 c t + 3 d t^2, a maximum where its second derivative is below 0.
    const auto try_interval = [&](size_t i) {
        const double b = s.b[i], c = s.c[i], d = s.d[i], h = x[i + 1] - x[i];
        const double qa = 3 * d, qb = 2 * c;
        const double disc = qb * qb - 4 * qa * b;
        if (qa == 0 || disc < 0) return;
        const double root = std::sqrt(disc);
        for (const double t : {(-qb + root) / (2 * qa), (-qb - root) / (2 * qa)}) {
            if (!(t > 0 && t < h) || qb + 2 * qa * t >= 0) continue;
            const double value = y[i] + t * (b + t * (c + t * d));
            if (value > best_y) {
                best_y = value;
                best_x = x[i] + t;
            }
        }
    };
    if (top > 0) try_interval(top - 1);
    if (top + 1 < n) try_interval(top);
    return best_x;
}

}  // namespace quorvel::detail
