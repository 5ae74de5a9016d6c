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
#include <cstdint>

#include "lib/special/exact_sum.h"

namespace quorvel::detail {

namespace {

// Gauss-Legendre nodes and weights on [0, 1] (tests/tools/gauss_legendre.py
// 24 and 20): 20 reach the accuracy of 24 from 3.5 to 16 standard
// deviations out, and are used from 3.5 to 12; 24 elsewhere
// (bench/quadrature_nodes.cpp).
struct node {
    double s, w;
};
constexpr node rule24[] = {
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
constexpr node rule20[] = {
    {0.0034357004074525377, 0.008807003569576059},
    {0.018014036361043106, 0.02030071490019347},
    {0.04388278587433705, 0.031336024167054534},
    {0.0804415140888906, 0.04163837078835238},
    {0.1268340467699246, 0.05096505990862022},
    {0.1819731596367425, 0.059097265980759206},
    {0.24456649902458646, 0.06584431922458832},
    {0.3131469556422902, 0.07104805465919102},
    {0.38610707442917747, 0.07458649323630187},
    {0.46173673943325133, 0.07637669356536292},
    {0.5382632605667487, 0.07637669356536292},
    {0.6138929255708225, 0.07458649323630187},
    {0.6868530443577098, 0.07104805465919102},
    {0.7554335009754135, 0.06584431922458832},
    {0.8180268403632576, 0.059097265980759206},
    {0.8731659532300754, 0.05096505990862022},
    {0.9195584859111094, 0.04163837078835238},
    {0.956117214125663, 0.031336024167054534},
    {0.9819859636389568, 0.02030071490019347},
    {0.9965642995925474, 0.008807003569576059},
};

// Where the integral is cut: psi down to -CUT (e^-40 = 4.2e-18).
constexpr double CUT = 40;
// f's series is summed for |u| up to this (|v| <= 0.43, 24 terms): the
// integrand of counts from about 220 on falls off within it (beta >= 2 CUT
// / MAX_U^2 at the centre). From 0.35 to 0.6 the quadrature is within 5
// units of exact tails at 300 counts and 2 at 500 (bench/ratio_accuracy,
// "quadrature-*" and "mid"), where the fraction has up to 28.
constexpr double MAX_U = 0.6;

// ln(1 + u) - u for |u| <= MAX_U, the series in v^2 by Estrin's scheme:
// the one value the range search needs.
double log1p_minus(double u) {
    const double v = u / (2 + u);
    const double v2 = v * v, v4 = v2 * v2, v8 = v4 * v4;
    const double c0 = 1.0 / 3 + v2 * (1.0 / 5), c1 = 1.0 / 7 + v2 * (1.0 / 9);
    const double c2 = 1.0 / 11 + v2 * (1.0 / 13), c3 = 1.0 / 15 + v2 * (1.0 / 17);
    const double c4 = 1.0 / 19 + v2 * (1.0 / 21), c5 = 1.0 / 23 + v2 * (1.0 / 25);
    const double sum = (c0 + v4 * c1) + v8 * ((c2 + v4 * c3) + v8 * (c4 + v4 * c5));
    return -(u * v) + 2 * (v * v2) * sum;
}

// The nodes in vectors of the compiler's (GCC and Clang lower them to the
// processor's vector instructions, or to plain ones), one step at a time
// over all of them: each step is a short chain of operations that the
// processor overlaps across vectors. Every lane does the operations of
// double arithmetic in the same order, so the sum does not depend on the
// vector width: two lanes everywhere, four where the processor has them.
typedef double vec2 __attribute__((vector_size(16)));
typedef uint64_t bits2 __attribute__((vector_size(16)));
typedef double vec4 __attribute__((vector_size(32)));
typedef uint64_t bits4 __attribute__((vector_size(32)));
template <class V> struct bits_of;
template <> struct bits_of<vec2> { typedef bits2 type; };
template <> struct bits_of<vec4> { typedef bits4 type; };

#define QUORVEL_INLINE inline __attribute__((always_inline))
// GCC and Clang note that four-lane vectors would be returned differently
// without AVX; the functions that return them are always inlined, so none
// is (and they take them by reference).
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr double INV_LN2 = 1.4426950408889634074;

// 1/3 + v^2/5 + v^4/7 + ... with `terms` terms, by Horner's scheme.
template <int terms, class V> QUORVEL_INLINE V atanh_series(const V &v2) {
    V sum = V{} + 1.0 / (2 * terms + 1);
    for (int k = terms - 1; k >= 1; k--) sum = 1.0 / (2 * k + 1) + v2 * sum;
    return sum;
}

// e^z for z in [-700, 700] (where the exponent bits stay in range), to
// about two units in the last place: z = k ln 2 + r, |r| <= ln 2 / 2, e^r
// by its Taylor series to r^13 (the next term is below 4.3e-18 of it) in
// Estrin's scheme, and k added to the exponent bits.
template <class V> QUORVEL_INLINE V exp_lanes(const V &z) {
    typedef typename bits_of<V>::type B;
    const V shifted = z * INV_LN2 + ROUNDER;
    const V k = shifted - ROUNDER;
    const V r = (z - k * LN2_HI) - k * LN2_LO;
    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const V t0 = 1 + r, t1 = 0.5 + r * (1.0 / 6), t2 = 1.0 / 24 + r * (1.0 / 120);
    const V t3 = 1.0 / 720 + r * (1.0 / 5040), t4 = 1.0 / 40320 + r * (1.0 / 362880);
    const V t5 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const V t6 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const V e = ((t0 + r2 * t1) + r4 * (t2 + r2 * t3)) + r8 * ((t4 + r2 * t5) + r4 * t6);
    // k modulo 2^64 from the low bits, moved to the exponent field.
    const B power = ((B)shifted - (B)(V{} + ROUNDER)) << 52;
    return (V)((B)e + power);
}

// Values in lanes of V from consecutive doubles.
template <class V> QUORVEL_INLINE V lanes(const double *values) {
    V v;
    __builtin_memcpy(&v, values, sizeof v);
    return v;
}

// A rule's nodes and weights apart, each in node order, for whole vectors.
template <int N> struct split_rule {
    double s[N], w[N];
};
template <int N> constexpr split_rule<N> make_split_rule(const node (&rule)[N]) {
    split_rule<N> r{};
    for (int i = 0; i < N; i++) {
        r.s[i] = rule[i].s;
        r.w[i] = rule[i].w;
    }
    return r;
}
alignas(32) constexpr split_rule<24> nodes24 = make_split_rule(rule24);
alignas(32) constexpr split_rule<20> nodes20 = make_split_rule(rule20);

// The rule's sum over [0, cut], f's series with `terms` terms, in lanes of V.
template <int terms, class V, int NODES>
QUORVEL_INLINE double rule_sum(const split_rule<NODES> &nodes, double x, double y, double t,
                               double alpha, double cut) {
    constexpr int L = sizeof(V) / sizeof(double), N = NODES / L;
    static_assert(NODES % 4 == 0, "whole vectors of nodes");
    V a[N], b[N], psi[N];
    for (int i = 0; i < N; i++) {
        const V s = lanes<V>(nodes.s + L * i) * cut;
        a[i] = -s;
        b[i] = s * t;
        psi[i] = -alpha * s;
    }
    // f(u) = -u v + 2 v^3 (1/3 + v^2/5 + ...), v = u / (2 + u), for u = a, b.
    for (int i = 0; i < N; i++) {
        const V v = a[i] / (2 + a[i]), v2 = v * v;
        psi[i] += x * (-(a[i] * v) + 2 * (v * v2) * atanh_series<terms>(v2));
    }
    for (int i = 0; i < N; i++) {
        const V v = b[i] / (2 + b[i]), v2 = v * v;
        psi[i] += y * (-(b[i] * v) + 2 * (v * v2) * atanh_series<terms>(v2));
    }
    // psi stays far above -700 on [0, cut]: |f(u)| <= 0.88 u^2 for |u| <=
    // MAX_U, so psi is at most 1.76 times the parabola, which is -CUT at
    // the first cut, and the range is widened only while psi(cut) > -CUT + 2.
    // Summed as four lanes of nodes i mod 4 would be (two vectors of two
    // lanes hold what one of four does), then the lanes pairwise.
    constexpr int A = 4 / L;
    V sum[A] = {};
    for (int i = 0; i < N; i++) sum[i % A] += lanes<V>(nodes.w + L * i) * exp_lanes(psi[i]);
    double lane[4];
    __builtin_memcpy(lane, sum, sizeof lane);
    return cut * ((lane[0] + lane[2]) + (lane[1] + lane[3]));
}

// Terms of f's series by the largest |u| U (then |v| <= U / (2 - U)): the
// first left out, v^(2 terms) / (2 terms + 3), below 1e-17 of 1/3.
template <class V, int NODES>
QUORVEL_INLINE double rule_sum_for(const split_rule<NODES> &nodes, double x, double y, double t,
                                   double alpha, double cut) {
    const double largest = cut * (t > 1 ? t : 1);
    if (largest <= 0.017) return rule_sum<4, V>(nodes, x, y, t, alpha, cut);
    if (largest <= 0.08) return rule_sum<6, V>(nodes, x, y, t, alpha, cut);
    if (largest <= 0.16) return rule_sum<8, V>(nodes, x, y, t, alpha, cut);
    if (largest <= 0.35) return rule_sum<12, V>(nodes, x, y, t, alpha, cut);
    // |v| <= 0.333 and 0.43: v^36 / 39 and v^48 / 51 are below 3e-19 of 1/3.
    if (largest <= 0.5) return rule_sum<18, V>(nodes, x, y, t, alpha, cut);
    return rule_sum<24, V>(nodes, x, y, t, alpha, cut);
}

// The 20-point rule for alpha from 3.5 to 12 sqrt(beta), about as many
// standard deviations from the centre.
template <class V>
QUORVEL_INLINE double rule_sum_by_shape(double x, double y, double t, double alpha, double cut,
                                        double beta) {
    const double shape = alpha * alpha;
    if (alpha > 0 && shape >= 12.25 * beta && shape <= 144 * beta)
        return rule_sum_for<V>(nodes20, x, y, t, alpha, cut);
    return rule_sum_for<V>(nodes24, x, y, t, alpha, cut);
}

double sum_two_lanes(double x, double y, double t, double alpha, double cut, double beta) {
    return rule_sum_by_shape<vec2>(x, y, t, alpha, cut, beta);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same in four lanes where the processor has AVX2 (the operations,
// and so the values, are those of the two-lane sum).
#define QUORVEL_FOUR_LANES 1
__attribute__((target("avx2"))) double sum_four_lanes(double x, double y, double t, double alpha,
                                                      double cut, double beta) {
    return rule_sum_by_shape<vec4>(x, y, t, alpha, cut, beta);
}
#endif

}  // namespace

double tail_integral(double x, double y, double t, double alpha, int lanes) {
    auto psi = [&](double s) { return (-alpha * s + x * log1p_minus(-s)) + y * log1p_minus(s * t); };
    const double beta = x + y * (t * t);
    double cut = (-alpha + std::sqrt(alpha * alpha + 2 * beta * CUT)) / beta;
    // The parabola is a model: widen the range until psi itself is down.
    // psi lies below the parabola but for y (f(u) + u^2 / 2) <= y u^3 / 3,
    // u = s t: where that is small at the first cut, psi(cut) is down.
    for (int tries = 0;; tries++) {
        if (cut > MAX_U || cut * t > MAX_U || tries == 4) return -1;
        const double u = cut * t;
        if (tries == 0 && y * (u * u * u) < 5.7) break;
        if (psi(cut) <= -CUT + 2) break;
        cut *= 1.25;
    }
#ifdef QUORVEL_FOUR_LANES
    if (lanes != 2 && __builtin_cpu_supports("avx2")) return sum_four_lanes(x, y, t, alpha, cut, beta);
#else
    (void)lanes;
#endif
    return sum_two_lanes(x, y, t, alpha, cut, beta);
}

}  // namespace quorvel::detail
