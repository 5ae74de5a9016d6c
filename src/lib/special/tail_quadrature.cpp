// Tails near the centre by quadrature. With t = p / q the odds, the lower
// tail of a count is the beta integral
//   P(y' <= y) = n g  integral over [0, 1] of (1 - s)^x (1 + s t)^y ds,
// (substituting p (1 - s) for the variable of the beta density; n = x + y
// + 1, g = P(y' = y)). Its integrand is exp(psi(s)) with
//   psi(s) = -alpha s + x f(-s) + y f(s t),  f(u) = ln(1 + u) - u,
// alpha = x - y t: the deviance form, in which the large linear terms of
// x ln(1 - s) and y ln(1 + s t) cancel on paper and are never formed, and
// f(u) = -u^2 / (2 + u) + 2 v^3 (1/3 + v^2/5 + v^4/7 + ...), v = u / (2 + u)
// (from ln(1 + u) = 2 atanh v), a sum without cancellation. Near the
// centre psi is close to a parabola of width 1 / sqrt(x + y t^2): the
// integral is cut where the parabola falls below -40 (the integrand below
// 4e-18 of its value at 0) and taken with a fixed Gauss-Legendre rule, so
// its cost does not grow with the counts.
#include "lib/special/tail_quadrature.h"

#include <cmath>

namespace quorvel::detail {

namespace {

// Gauss-Legendre nodes and weights on [0, 1] (tests/tools/gauss_legendre.py).
struct node {
    double s, w;
};
constexpr node rule[] = {
    {0.00240639000148932, 0.0061706148999936},
    {0.012635722014345251, 0.014265694314466832},
    {0.030862723998633622, 0.022138719408709904},
    {0.056792236497799485, 0.02964929245771839},
    {0.08999900701304854, 0.03667324070554015},
    {0.12993790421072282, 0.04309508076597664},
    {0.17595317403151223, 0.04880932605205694},
    {0.22728926430558022, 0.05372213505798282},
    {0.2831032461869774, 0.0577528340268628},
    {0.3424786601519183, 0.060835236463901696},
    {0.40444056626319186, 0.06291872817341415},
    {0.4679715535686972, 0.06396909767337608},
    {0.5320284464313028, 0.06396909767337608},
    {0.5955594337368082, 0.06291872817341415},
    {0.6575213398480817, 0.060835236463901696},
    {0.7168967538130225, 0.0577528340268628},
    {0.7727107356944197, 0.05372213505798282},
    {0.8240468259684878, 0.04880932605205694},
    {0.8700620957892772, 0.04309508076597664},
    {0.9100009929869515, 0.03667324070554015},
    {0.9432077635022005, 0.02964929245771839},
    {0.9691372760013663, 0.022138719408709904},
    {0.9873642779856547, 0.014265694314466832},
    {0.9975936099985107, 0.0061706148999936},
};

// Where the integral is cut: psi down to -CUT (e^-40 = 4.2e-18).
constexpr double CUT = 40;
// f's series is summed for |u| up to this (|v| <= 0.212, 12 terms).
constexpr double MAX_U = 0.35;

// ln(1 + u) - u for |u| <= MAX_U, the series in v^2 by Estrin's scheme
// (short chains of dependent operations: the nodes are independent).
inline double log1p_minus(double u) {
    const double v = u / (2 + u);
    const double v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
    const double c0 = 1.0 / 3 + v2 * (1.0 / 5), c1 = 1.0 / 7 + v2 * (1.0 / 9);
    const double c2 = 1.0 / 11 + v2 * (1.0 / 13), c3 = 1.0 / 15 + v2 * (1.0 / 17);
    const double c4 = 1.0 / 19 + v2 * (1.0 / 21), c5 = 1.0 / 23 + v2 * (1.0 / 25);
    const double sum = (c0 + v4 * c1) + v8 * ((c2 + v4 * c3) + v8 * (c4 + v4 * c5));
    return -(u * v) + 2 * (v * v2) * sum;
}

}  // namespace

double tail_integral(double x, double y, double t, double alpha) {
    auto psi = [&](double s) { return (-alpha * s + x * log1p_minus(-s)) + y * log1p_minus(s * t); };
    const double beta = x + y * (t * t);
    double cut = (-alpha + std::sqrt(alpha * alpha + 2 * beta * CUT)) / beta;
    // The parabola is a model: widen the range until psi itself is down.
    for (int tries = 0;; tries++) {
        if (cut > MAX_U || cut * t > MAX_U || tries == 4) return -1;
        if (psi(cut) <= -CUT + 2) break;
        cut *= 1.25;
    }
    constexpr int N = sizeof rule / sizeof rule[0];
    double exponent[N];
    for (int i = 0; i < N; i++) exponent[i] = psi(cut * rule[i].s);
    double sum = 0;
    for (int i = 0; i < N; i++) sum += rule[i].w * std::exp(exponent[i]);
    return cut * sum;
}

}  // namespace quorvel::detail
