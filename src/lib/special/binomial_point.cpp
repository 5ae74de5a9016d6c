// Binomial point probabilities in the saddle-point form of C. Loader (2000),
// "Fast and accurate computation of binomial probabilities":
//   b(k; n, p) = exp(d(n) - d(k) - d(n - k) - D(k, n p) - D(n - k, n q))
//                * sqrt(n / (2 pi k (n - k))),
// d the remainder of Stirling's series for ln n! and D(k, m) = k ln(k / m)
// + m - k the deviance of the count k from its mean m. The large terms of
// ln n! cancel on paper, so nothing of their size is ever formed; the
// deviance is summed from its series in v = (k - m) / (k + m) near the mean
// and from one logarithm elsewhere, with n p, n q and k - m carried exactly.
#include "lib/special/binomial_point.h"

#include "lib/special/exp_pair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel::detail {

#define QUORVEL_INLINE inline __attribute__((always_inline))

namespace {

// d(n) for n = 0 .. 64, from mpmath at 300 bits (tests/tools/stirling_table.py).
constexpr int STIRLING_TABLE_MAX = 64;
constexpr double stirling_table[STIRLING_TABLE_MAX + 1] = {
    0.0,  // n = 0: not used
    0.08106146679532726,
    0.0413406959554093,
    0.02767792568499834,
    0.020790672103765093,
    0.016644691189821193,
    0.013876128823070748,
    0.01189670994589177,
    0.010411265261972096,
    0.009255462182712733,
    0.00833056343336287,
    0.007573675487951841,
    0.00694284010720953,
    0.006408994188004207,
    0.0059513701127588475,
    0.005554733551962801,
    0.0052076559196096404,
    0.004901395948434738,
    0.004629153749334028,
    0.004385560249232324,
    0.004166319691996922,
    0.00396795421864086,
    0.0037876180684444346,
    0.0036229602246830948,
    0.003472021382978767,
    0.003333155636728093,
    0.003204970228055038,
    0.0030862786826087773,
    0.002976063983550409,
    0.0028734493623524663,
    0.0027776749297526936,
    0.002688078828531143,
    0.0026040819192516564,
    0.0025251752497567844,
    0.002450909735438118,
    0.002380887608234112,
    0.002314755290514684,
    0.002252197424337524,
    0.002192931843287834,
    0.0021367053177525,
    0.0020832899383024218,
    0.0020324800282566307,
    0.0019840894972457954,
    0.0019379495639957995,
    0.0018939067896006345,
    0.0018518213729931796,
    0.0018115656687196307,
    0.0017730228939128539,
    0.0017360859968765974,
    0.0017006566641960617,
    0.0016666444469833656,
    0.0016339659899078578,
    0.0016025443491763207,
    0.0015723083877161597,
    0.0015431922375547637,
    0.001515134820843603,
    0.0014880794221971373,
    0.0014619733060452678,
    0.001436767373567119,
    0.001412415854510449,
    0.0013888760298270133,
    0.0013661079815878961,
    0.0013440743670990404,
    0.001322740214528256,
    0.0013020727376910496,
};

// ln sqrt(2 pi), 1 / sqrt(2 pi).
constexpr double LOG_SQRT_2PI = 0.91893853320467274178;
constexpr double INV_SQRT_2PI = 0.39894228040143267794;

// Where the deviance is summed from its series: |v| up to 0.1, where the
// part of it summed in double (2 k v^3 / 3 + ...) is at most a fifteenth of
// the whole. Beyond, the one-logarithm form, whose logarithm is carried to
// twice the working precision, loses nothing to its cancellation.
constexpr double SERIES_V = 0.1;

// v^3/3 + v^5/5 + ... for |v| <= SERIES_V, with as many terms as v asks
// for: the first one left out is below 2e-19 of the first (counts near
// the centre of large libraries have |v| of 1e-3 and less).
QUORVEL_INLINE double odd_series(double v) {
    const double v2 = v * v, v4 = v2 * v2;
    double sum;
    if (v2 <= 1e-5) {  // to v^9/9; v^11/11 is below 3e-21 of v^3/3
        sum = (1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9));
    } else if (v2 <= 1e-3) {  // to v^13/13; v^15/15 is below 2e-19
        sum = ((1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9))) +
              (v4 * v4) * (1.0 / 11 + v2 * (1.0 / 13));
    } else {  // to v^21/21 for |v| <= 0.1; v^23/23 is below 1.3e-21
        const double v8 = v4 * v4;
        sum = ((1.0 / 3 + v2 * (1.0 / 5)) + v4 * (1.0 / 7 + v2 * (1.0 / 9))) +
              v8 * ((1.0 / 11 + v2 * (1.0 / 13)) + v4 * (1.0 / 15 + v2 * (1.0 / 17)) +
                    v8 * (1.0 / 19 + v2 * (1.0 / 21)));
    }
    return (v * v2) * sum;
}

// ln c for c = 0.75 + i / 128, i = 0 .. 96, as pairs, from mpmath at 300
// bits (tests/tools/log_table.py).
constexpr double_pair log_table[97] = {
    {-0.2876820724517809, -2.607160616442564e-17},
    {-0.27731928541623435, 7.44528405583513e-18},
    {-0.26706278524904525, 7.32891532732017e-18},
    {-0.2569104137850272, -2.502843296152504e-17},
    {-0.24686007793152578, -1.361743371748368e-17},
    {-0.2369097470783577, -1.9682402978398164e-18},
    {-0.22705745063534608, -9.551415762738488e-18},
    {-0.2173012756899814, -1.6168452453763015e-18},
    {-0.2076393647782445, -1.2053243216686129e-17},
    {-0.1980699137620938, -3.742843482461439e-18},
    {-0.18859116980755003, 7.432164219196925e-18},
    {-0.179201429457711, 1.0785017454858423e-17},
    {-0.16989903679539747, 4.868008764439071e-19},
    {-0.16068238169047347, 3.650183553047837e-18},
    {-0.15154989812720093, -5.1669593684615594e-18},
    {-0.14250006260728304, 9.926388234225749e-18},
    {-0.13353139262452263, 3.664457663660085e-18},
    {-0.1246424452072766, 5.808912678940971e-18},
    {-0.1158318155251217, -4.338484369808096e-18},
    {-0.1070981355563671, 1.73705104015906e-18},
    {-0.09844007281325252, 4.439009633675136e-18},
    {-0.08985632912186105, 6.273760163689594e-19},
    {-0.0813456394539524, -5.07707635593117e-18},
    {-0.07290677080808779, 6.306860257532778e-18},
    {-0.06453852113757118, 6.470486661692933e-18},
    {-0.05623971832287608, 3.2835149805605613e-18},
    {-0.048009219186360606, -1.4390903347292205e-18},
    {-0.039845908547199674, 3.129547680315208e-18},
    {-0.0317486983145803, -3.0382263084680858e-18},
    {-0.023716526617316044, 1.5774243488668215e-18},
    {-0.015748356968139168, -1.0021578630528974e-18},
    {-0.007843177461025893, -2.764708154124904e-19},
    {0.0, 0.0},
    {0.007782140442054949, -1.2819179123343845e-20},
    {0.015504186535965254, -3.278321022892429e-19},
    {0.02316705928153438, -1.1769544932063305e-18},
    {0.030771658666753687, 1.0431732029005968e-18},
    {0.0383188643021366, -2.357996157351286e-18},
    {0.0458095360312942, 1.902959866474257e-18},
    {0.053244514518812285, -1.665575816973663e-18},
    {0.06062462181643484, 2.6424025938726934e-18},
    {0.06795066190850775, -1.2802141240611733e-18},
    {0.07522342123758753, -5.930604196293241e-18},
    {0.08244366921107459, 5.700437773813987e-18},
    {0.08961215868968714, -5.4268129336647135e-18},
    {0.09672962645855111, -5.597397486289965e-19},
    {0.10379679368164356, 5.47772415726659e-18},
    {0.11081436634029011, 1.183748342825649e-18},
    {0.11778303565638346, -1.1971685747593677e-18},
    {0.12470347850095724, -4.6522609636496624e-18},
    {0.13157635778871926, 1.1123000879729588e-17},
    {0.13840232285911913, 4.447777301357527e-18},
    {0.1451820098444979, 8.242418783022475e-18},
    {0.15191604202584197, 6.4838631244022194e-18},
    {0.15860503017663857, 1.1257003872182592e-17},
    {0.16524957289530717, -1.0094935622322628e-17},
    {0.17185025692665923, -6.0224538210113705e-18},
    {0.1784076574728183, -1.2432553788701131e-17},
    {0.184922338494012, 3.0236614153574064e-18},
    {0.19139485299962947, -1.2129496905792884e-17},
    {0.19782574332991987, 1.2821194372980142e-17},
    {0.2042155414286909, 2.7338281018722773e-18},
    {0.21056476910734964, -4.249405314729895e-18},
    {0.21687393830061436, 4.551026193234283e-18},
    {0.22314355131420976, -9.091270597324799e-18},
    {0.22937410106484582, 9.927671823978025e-18},
    {0.2355660713127669, -2.3943371495187355e-18},
    {0.24171993688714516, 8.900990022166643e-18},
    {0.24783616390458127, -1.2432209578702523e-17},
    {0.25391520998096345, -8.048097394424201e-18},
    {0.25995752443692605, 2.069806938978935e-17},
    {0.26596354849713794, 5.3393802761314314e-18},
    {0.27193371548364176, 7.83319637697442e-19},
    {0.2778684510034563, -9.16018294909263e-19},
    {0.2837681731306446, -2.032665581126656e-17},
    {0.28963329258304266, 2.0535953219858174e-17},
    {0.2954642128938359, -2.16461086040599e-17},
    {0.3012613305781618, -9.048511144048564e-18},
    {0.3070250352949119, -1.2319916200101964e-17},
    {0.3127557100038969, -1.451808353098951e-17},
    {0.3184537311185346, 2.7114779367326236e-17},
    {0.324119468654212, -7.958214381893813e-18},
    {0.329753286372468, 2.122020616196946e-18},
    {0.3353555419211378, 1.834564437059473e-17},
    {0.3409265869705932, 1.7467136443544747e-17},
    {0.34646676734620857, 1.028583585496265e-17},
    {0.3519764231571782, -1.2953893030191963e-17},
    {0.3574558889218038, -2.5136910072413547e-17},
    {0.3629054936893685, -2.1492361455310972e-17},
    {0.3683255611587076, 2.690672380132659e-17},
    {0.37371640979358406, 2.1836211281198184e-17},
    {0.37907835293496944, 1.587939415338447e-17},
    {0.38441169891033206, -1.612149700764673e-17},
    {0.3897167511400252, 2.734172667856699e-17},
    {0.394993808240869, -1.5113724418336168e-17},
    {0.4002431641270127, -1.1349239205188711e-17},
    {0.4054651081081644, -2.8811380259626426e-18},
};

// ln r for r = r.hi + r.lo > 0, to about 2^-75 absolute: r = 2^j w with
// w in [0.75, 1.5), w = c (1 + d) with c the table's nearest point and |d|
// <= 1/192, ln w = ln c + 2 atanh u, u = (w - c) / (w + c), |u| < 0.0026,
// 2 u formed as a pair and the rest of the series, 2 u^3 / 3 + 2 u^5 / 5 +
// 2 u^7 / 7, in double (it is below 1.2e-8, so its rounding is below
// 2e-24; the next term, 2 u^9 / 9, is below 1.3e-24). The one-logarithm
// deviance multiplies ln r by counts up to about 3e4 (where it is below
// 710).
template <bool F = false> QUORVEL_INLINE double_pair log_pair(double_pair r) {
    // The exponent and mantissa from the bits (r.hi is a normal number).
    uint64_t bits;
    std::memcpy(&bits, &r.hi, sizeof bits);
    int j = static_cast<int>((bits >> 52) & 0x7ff) - 1022;
    bits = (bits & 0x800fffffffffffffull) | (uint64_t{1022} << 52);  // w in [0.5, 1)
    double w;
    std::memcpy(&w, &bits, sizeof w);
    if (w < 0.75) {
        w *= 2;
        j -= 1;
    }
    // r.lo / 2^j, exact: w / r.hi is the power of two 2^-j, built from its
    // bits where it is a normal number.
    double scale;
    if (j < 1023) {
        const uint64_t power = static_cast<uint64_t>(1023 - j) << 52;
        std::memcpy(&scale, &power, sizeof scale);
    } else {
        scale = w / r.hi;
    }
    const double w_lo = r.lo * scale;
    const int i = static_cast<int>((w - 0.75) * 128 + 0.5);
    const double c = 0.75 + i * (1.0 / 128);
    // u = (w - c) / (w + c) as a pair; w - c is exact (c within 1/256 of w).
    const double_pair num = two_sum(w - c, w_lo);
    const double_pair wc = two_sum(w, c);
    const double_pair den = two_sum(wc.hi, wc.lo + w_lo);
    // One division: u need not be the quotient rounded, as u_lo takes up
    // the exact remainder of whatever u is.
    const double inverse = 1 / den.hi;
    const double u = num.hi * inverse;
    const double_pair back = exact_product<F>(u, den.hi);
    const double u_lo = ((((num.hi - back.hi) - back.lo) + num.lo) - u * den.lo) * inverse;
    const double u2 = u * u;
    const double rest = 2 * (u * u2) * ((1.0 / 3) + u2 * ((1.0 / 5) + u2 * (1.0 / 7)));
    // ln r = j ln 2 + ln c + 2 u + rest
    const double_pair jl = two_sum(j * LN2_HI, j * LN2_LO);
    const double_pair two_u = two_sum(2 * u, 2 * u_lo + rest);
    return add(add(jl, log_table[i]), two_u);
}

}  // namespace

double stirling_remainder(double n) {
    if (n <= STIRLING_TABLE_MAX) return stirling_table[static_cast<int>(n)];
    // 1/(12 n) - 1/(360 n^3) + 1/(1260 n^5) - 1/(1680 n^7); the next term,
    // 1/(1188 n^9), is below 5e-20 from n = 65 on.
    const double inverse = 1 / n, r = inverse * inverse;
    return inverse * (1.0 / 12 - r * (1.0 / 360 - r * (1.0 / 1260 - r * (1.0 / 1680))));
}

namespace {

// The deviance, inlined where both of a point probability's are formed:
// their chains of operations are independent, and the processor overlaps
// them.
template <bool F = false> QUORVEL_INLINE double_pair deviance_of(double k, double_pair m) {
    if (k == 0) return m;
    const double_pair d0 = two_sum(k, -m.hi);
    const double_pair d = two_sum(d0.hi, d0.lo - m.lo);  // k - m
    const double_pair s0 = two_sum(k, m.hi);
    const double_pair s = two_sum(s0.hi, s0.lo + m.lo);  // k + m
    const double v = d.hi / s.hi;
    if (std::fabs(v) <= SERIES_V) {
        // A deviance of at most 1 enters exp(-D) with its absolute error,
        // which double arithmetic keeps below a few units of 1e-16.
        if (d.hi * v <= 1) return {(d.hi * v + d.lo * (2 * v)) + 2 * k * odd_series(v), 0};
        const double inverse = 1 / s.hi;
        // With ln(k / m) = 2 atanh v: D = (k - m) v + 2 k (v^3/3 + v^5/5 + ...).
        // v to twice the working precision, v + v_lo = (k - m) / (k + m).
        const double_pair vs = exact_product<F>(v, s.hi);
        const double v_lo = (((d.hi - vs.hi) - vs.lo) + (d.lo - v * s.lo)) * inverse;
        // The first term, (k - m)^2 / (k + m), carries most of D: it is
        // formed to twice the working precision as (k - m)(v + v_lo).
        const double_pair lead = exact_product<F>(d.hi, v);
        const double lead_lo = lead.lo + (d.hi * v_lo + d.lo * v);
        // The series S(v) moves by v_lo S'(v) = v_lo v^2 / (1 - v^2).
        const double v2 = v * v;
        const double rest = 2 * k * (odd_series(v) + v_lo * (v2 / (1 - v2)));
        const double_pair total = two_sum(lead.hi, rest);
        return two_sum(total.hi, total.lo + lead_lo);
    }
    // D = k ln(k / m) - (k - m), k / m and its logarithm carried as pairs.
    // (r need not be the quotient rounded: r_lo takes up the remainder.)
    const double inverse = 1 / m.hi;
    const double r = k * inverse;
    const double_pair back = exact_product<F>(r, m.hi);
    const double r_lo = (((k - back.hi) - back.lo) - r * m.lo) * inverse;
    const double_pair log_r = log_pair<F>(double_pair{r, r_lo});
    const double_pair klog = exact_product_whole<F>(k, log_r.hi);
    const double_pair kl = two_sum(klog.hi, klog.lo + k * log_r.lo);
    return add(kl, negate(d));
}

}  // namespace

double_pair deviance(double k, double_pair m) { return deviance_of(k, m); }

namespace {

// D(k, n p) + D(n - k, n q), the exponent of b(k; n, p) apart from the
// Stirling terms.
template <bool F> QUORVEL_INLINE double_pair total_deviance(double k, double n, const split_ratio &r) {
    const double_pair np0 = exact_product_whole<F>(n, r.p);
    const double_pair np = two_sum(np0.hi, np0.lo + n * r.p_lo);
    const double_pair n_minus = two_sum(n, -np.hi);
    const double_pair nq = two_sum(n_minus.hi, n_minus.lo - np.lo);
    return add(deviance_of<F>(k, np), deviance_of<F>(n - k, nq));
}

// Counts whose sum is at most LOG_FACTORIAL_MAX take their point
// probability from ln n!, ln x! and ln y! tabulated as pairs and the
// logarithms of p and q, which a ratio split for many items carries
// (split_with_logs): where the counts are small the deviances are mostly
// summed from logarithms of their own, two per item. All the terms are
// carried as pairs, so their cancellation (ln 2047! is 13564) costs
// nothing (the deviances' series, summed in double, leave up to half a
// unit of g: the table covers every x + y of counts below 1000); the
// value is the same whether the ratio carried the logarithms or they were
// formed here.
constexpr double LOG_FACTORIAL_MAX = 2047;
constexpr double_pair log_factorial[] = {
#include "lib/special/log_factorial_table.inc"
};
static_assert(sizeof log_factorial / sizeof log_factorial[0] == LOG_FACTORIAL_MAX + 1,
              "ln k! for every k the table covers");

}  // namespace

split_ratio with_logs(split_ratio r) {
    if (r.p > 0 && r.p < 1) {
        r.log_p = log_pair(double_pair{r.p, r.p_lo});
        r.log_q = log_pair(r.q);
        r.ln_p = std::log(r.p);
        r.has_logs = true;
    }
    return r;
}

split_ratio split_with_logs(double p) { return with_logs(split(p)); }

namespace {

// sqrt(n / (x y)) / sqrt(2 pi) as a pair.
constexpr double_pair INV_SQRT_2PI_PAIR{0.3989422804014327, -2.49232720227773e-17};
template <bool F> QUORVEL_INLINE double_pair root_scale(double n, double x, double y) {
    // s = sqrt(n / (x y)) rounded, then its rest (n - s^2 x y) / (2 s x y)
    // = (n - s^2 x y) s / (2 n), s^2 and x y as pairs (x y is exact below
    // 2^53).
    const double_pair xy = exact_product_whole<F>(x, y);
    const double root = std::sqrt(n / xy.hi);
    const double_pair square = exact_product<F>(root, root);
    const double_pair back = exact_product<F>(square.hi, xy.hi);
    const double rest = ((n - back.hi) - back.lo) - (square.lo * xy.hi + square.hi * xy.lo);
    return product_pair<F>(double_pair{root, rest * (0.5 * root / n)}, INV_SQRT_2PI_PAIR);
}

template <bool F>
QUORVEL_INLINE point_probability point_of(double x, double y, const split_ratio &r, bool with_log) {
    const double n = x + y;
    // g = factor exp(e) scale, exp(e) = 2^k exp(e - k ln 2), the exponent
    // kept apart so that g may lie below the double range while the tails
    // formed from it do not.
    double_pair e;
    double factor = r.p, ratio = 0;
    double_pair scale{1, 0};
    if (n <= LOG_FACTORIAL_MAX) {
        // ln g = ln n! - ln x! - ln y! + (x + 1) ln p + y ln q.
        const double_pair log_p = r.has_logs ? r.log_p : log_pair<F>(double_pair{r.p, r.p_lo});
        const double_pair log_q = r.has_logs ? r.log_q : log_pair<F>(r.q);
        const double_pair xp = exact_product_whole<F>(x + 1, log_p.hi),
                          yq = exact_product_whole<F>(y, log_q.hi);
        const double_pair powers = add(two_sum(xp.hi, xp.lo + (x + 1) * log_p.lo),
                                       two_sum(yq.hi, yq.lo + y * log_q.lo));
        const double_pair &fn = log_factorial[static_cast<int>(n)],
                          &fx = log_factorial[static_cast<int>(x)],
                          &fy = log_factorial[static_cast<int>(y)];
        e = add(add(add(fn, negate(fx)), negate(fy)), powers);
        factor = 1;
    } else {
        const double_pair d = total_deviance<F>(x, n, r);
        e = negate(d);
        if (x != 0 && y != 0) {
            const double stirling =
                (stirling_remainder(n) - stirling_remainder(x)) - stirling_remainder(y);
            e = two_sum(-d.hi, stirling - d.lo);
            ratio = n / (x * y);
            scale = root_scale<F>(n, x, y);
        }
        // g = p b(x; n, p): the factor p is the double p, and ln(1 + p_lo / p)
        // = p_lo / p goes to the exponent.
        e.lo += r.p_lo / r.p;
    }
    // (Far below the double range the exponent is held at -2000: the
    // mantissa is then 0, or so small that no tail formed from it counts.)
    const double scaled = e.hi * (1 / 0.69314718055994530942);
    const double k = !(scaled >= -2000) ? -2000 : (scaled + ROUNDER) - ROUNDER;
    point_probability g;
    if (k == -2000) {
        g.mantissa = factor * (std::exp(((e.hi - k * LN2_HI) - k * LN2_LO) + e.lo) * scale.hi);
        g.mantissa_lo = 0;
    } else {
        // e - k ln 2 as a pair (e.hi - k LN2_HI is exact, the two being close).
        const double_pair reduced = two_sum(e.hi - k * LN2_HI, e.lo - k * LN2_LO);
        const double_pair e_r = exp_pair<F>(reduced);
        if (factor == 1) {  // (from the table: no scale)
            g.mantissa = e_r.hi;
            g.mantissa_lo = e_r.lo;
        } else {
            const double_pair m = product_pair<F>(e_r, scale);
            const double_pair mantissa = exact_product<F>(factor, m.hi);
            const double_pair sum = quick_two_sum(mantissa.hi, mantissa.lo + factor * m.lo);
            g.mantissa = sum.hi;
            g.mantissa_lo = sum.lo;
        }
    }
    g.exponent = static_cast<int>(k);
    g.value = times_power_of_two(g.mantissa, g.exponent);
    g.e = e;
    g.ratio = ratio;
    g.from_table = factor == 1;
    g.log = with_log ? point_log(g, r) : 0;
    return g;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_FUSED 1
// The same where the processor has fused multiply-adds (the values are the
// same: only the exact products use them).
__attribute__((target("fma"))) point_probability point_fused(double x, double y, const split_ratio &r,
                                                             bool with_log) {
    return point_of<true>(x, y, r, with_log);
}
#endif

}  // namespace

point_probability negative_binomial_point(double x, double y, const split_ratio &r, bool with_log,
                                          bool fused) {
#ifdef QUORVEL_FUSED
    if (fused && __builtin_cpu_supports("fma")) return point_fused(x, y, r, with_log);
#else
    (void)fused;
#endif
    return point_of<false>(x, y, r, with_log);
}

double point_log(const point_probability &g, const split_ratio &r) {
    if (g.from_table) return g.e.hi + g.e.lo;
    const double log_scale = g.ratio > 0 ? 0.5 * std::log(g.ratio) - LOG_SQRT_2PI : 0;
    return (r.has_logs ? r.ln_p : std::log(r.p)) + (g.e.hi + (g.e.lo + log_scale));
}

}  // namespace quorvel::detail
