// Both tails of a count: a point probability in the saddle-point form
// (binomial_point.cpp) times a ratio from the continued fraction
// (beta_fraction.cpp) or, for large counts, from a quadrature of fixed cost
// (tail_quadrature.cpp), on whichever side of the mean the fraction is fast:
//   P(y' <= y) = I_p(a, b) = b(a; n, p) F(a, b, p / q),
//   P(y' > y)  = I_q(b, a) = b(b; n, q) F(b, a, q / p),
// a = x + 1, b = y + 1, n = x + y + 1, both point probabilities multiples
// of g = P(y' = y). The other tail is one minus the direct one (which is
// at most about a half), and P(y' >= y) = P(y' > y) + g, a sum of two
// positive terms.
#include "lib/special/count_tails.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/special/beta_fraction.h"
#include "lib/special/tail_quadrature.h"

namespace quorvel::detail {

namespace {

// The quadrature (about 330 ns, whatever the counts) is used wherever both
// counts are at least QUADRATURE_MIN and its integrand falls off within the
// range its series covers (tail_integral; for counts below about 220 it
// never does). Near the centre the continued fraction loses about sqrt(x +
// y) units to the cancellation in its denominators (F is about sqrt(x + y)
// there): at 1000 counts and the other count large, 30 units, at 500 28,
// where the quadrature has 1 to 5 (bench/ratio_accuracy, "edge", "mid" and
// "quadrature-*": with the switch at 1000 the worst of "edge" was 31.8
// units, at 200 5.5; "mid" went from 18 to 2.5). Its cost is that of the
// fraction at about 50 iterations of 6.5 ns (bench/tail_speed: no
// magnitude slower); further from the centre the fraction needs fewer, and
// from about 10^5 on more at every depth, with an error that grows with
// the iterations. Measured by bench/tail_speed, bench/tail_accuracy and
// bench/ratio_accuracy.
constexpr double QUADRATURE_MIN = 200;

// Whether the direct tail and g (1 + the direct tail's ratio to g) are
// below 2^-1100, so that they are 0 in double and the other tails 1, as
// forming them would give: then neither g nor the ratio is needed. With N
// = x + y, g <= exp(-D) for the deviance D = D(x, N p) + D(y, N q), and
// D(k, m) >= (k - m)^2 / (2 max(k, m)), where x - N p = -(y - N q) = x q -
// y p; beyond y the terms of P(y' > y) fall by at most rho = (x + y + 1) q
// / (y + 1) each, below it those of P(y' <= y) by sigma = y / ((x + y) q),
// so that either tail is at most g / (1 - rho) or g / (1 - sigma). A
// bound of D above 800 with a ratio below 1 - 2^-20 leaves 2^-1154 g
// 2^20 < 2^-1100 (rounding, relative to 1e-8 here, moves none of it).
bool underflows(double x, double y, double p, double q, bool above_direct) {
    const double n = x + y, np = n * p, nq = n - np;
    const double gap = x * q - y * p;
    const double m1 = std::max(x, np), m2 = std::max(y, nq);
    // gap^2 / 2 (1 / m1 + 1 / m2) > 800, without dividing.
    if (!(gap * gap * (m1 + m2) > 1600 * (m1 * m2))) return false;
    const double ratio = above_direct ? ((n + 1) * q) / (y + 1) : y / (n * q);
    return ratio <= 1 - 0x1p-20;
}

// Below the normal range.
bool is_tiny(double tail) { return tail < std::numeric_limits<double>::min(); }

// The logarithm of a tail formed from g: where the tail is a normal
// number at most DIRECT_LOG_MAX, its own logarithm, as accurate as the
// tail (ln g is a sum of terms up to ln p and ln sqrt(n) in size, which
// leaves units of 1e-16 absolute: many units relative where ln tail is
// near -1); below the normal range, or nearer 1 (where ln tail is about
// minus its small complement), the sum.
constexpr double DIRECT_LOG_MAX = 0.75;
double log_of_direct(double tail, double from_g) {
    return tail >= std::numeric_limits<double>::min() && tail <= DIRECT_LOG_MAX ? std::log(tail)
                                                                                : from_g;
}

// F(a, b, x) at the exact variable, from F evaluated at the double next to
// it (x itself, or the odds t): F moves with x as
//   x d ln F / dx = a (1 / F - 1) + (b - 1) t,   t = x / (1 - x)
// (from dI / dx = (a / x) b(a; n, x) and d ln b(a; n, x) / dx = a / x -
// (b - 1) / (1 - x)), which grows to about sqrt(a + b) near the centre: a
// variable off by half a unit moves F by that many units. `shift` is the
// exact variable's relative distance from the one F was evaluated at
// (about 2^-53, so that the first-order term is all that counts).
double at_exact_variable(double f, double a, double b, double t, double shift) {
    return f + shift * (a * (1 - f) + ((b - 1) * t) * f);
}

// The relative distance (exact - used) / used of the exact odds num / den
// (pairs) from the double `used` next to them.
double odds_shift(double used, double_pair num, double_pair den) {
    const double_pair back = two_product(used, den.hi);
    return ((((num.hi - back.hi) - back.lo) + num.lo) - used * den.lo) / num.hi;
}

// The odds of one side, q / p above and p / q below (with q as the pair it
// is), how far the exact odds lie from them, and the same of the variable
// x of that side's fraction: p below, q above (dx / x = (1 - x) dt / t).
struct side_odds {
    double odds, off, x_off;
};
side_odds odds_of(bool above, const split_ratio &r, double q) {
    const double_pair p_pair{r.p, r.p_lo};
    const double odds = above ? q / r.p : r.p / r.q.hi - (r.p * r.q.lo) / (r.q.hi * r.q.hi);
    const double off = above ? odds_shift(odds, r.q, p_pair) : odds_shift(odds, p_pair, r.q);
    return {odds, off, above ? r.p * off : q * off};
}

// The tail on one side as a multiple of g, from the continued fraction:
//   P(y' <= y) = b(x + 1; n, p) F(x + 1, y + 1, p / q), b(x + 1; n, p) = g n / (x + 1);
//   P(y' > y) = b(y + 1; n, q) F(y + 1, x + 1, q / p), b(y + 1; n, q) = g (q / p) n / (y + 1),
// n = x + y + 1. In the variable itself where it is at most a half (and
// then exact), else in the odds; moved to the exact variable.
double fraction_factor(bool above, double x, double y, const split_ratio &r, const side_odds &o,
                       int max_iterations, fraction_result *f) {
    const double n = x + y + 1;
    const bool in_x = above ? r.p >= 0.5 : r.p <= 0.5;
    *f = above ? (in_x ? beta_fraction_in_x(y + 1, x + 1, r.q.hi, max_iterations)
                       : beta_fraction(y + 1, x + 1, o.odds, max_iterations))
               : (in_x ? beta_fraction_in_x(x + 1, y + 1, r.p, max_iterations)
                       : beta_fraction(x + 1, y + 1, o.odds, max_iterations));
    const double value =
        above ? at_exact_variable(f->value, y + 1, x + 1, o.odds, in_x ? r.q.lo / r.q.hi : o.x_off)
              : at_exact_variable(f->value, x + 1, y + 1, o.odds, in_x ? r.p_lo / r.p : o.x_off);
    return (above ? (o.odds + o.odds * o.off) * (n / (y + 1)) : n / (x + 1)) * value;
}

// Where the directly computed tail is above a half (small counts, near the
// centre: the fraction is fast on the side of the mean, not the median's),
// one minus it would lose the other tail's digits (three units at 0.76):
// that one comes from its own fraction, on its slow side, where it
// converges within this many iterations (its terms end after min(x, y) +
// 1 at the latest); else it stays one minus the other.
constexpr int OTHER_SIDE_ITERATIONS = 500;

}  // namespace

count_tails_result count_tails(double x, double y, const split_ratio &r, int max_iterations,
                               tail_logs logs) {
    const bool with_logs = logs == tail_logs::both;
    count_tails_result t{};
    if (!(r.p > 0 && r.p < 1)) {
        // The limits of I_p(x + 1, y + 1) at an empty library: at p = 0
        // every count of library 2 is above y, at p = 1 it is 0.
        const bool one = r.p == 1;
        t.lower = t.direct = one ? 1 : 0;
        t.above = one ? 0 : 1;
        t.upper = one && y > 0 ? 0 : 1;
        t.log_lower = std::log(t.lower);
        t.log_upper = std::log(t.upper);
        t.converged = r.p == 0 || one;
        return t;
    }
    const double q = r.q.hi + r.q.lo;
    t.above_direct = above_is_direct(x, y, r.p);
    if (!with_logs && underflows(x, y, r.p, q, t.above_direct)) {
        t.direct = 0;
        t.lower = t.above_direct ? 1 : 0;
        t.above = 1 - t.lower;
        t.upper = t.above_direct && y > 0 ? 0 : 1;
        t.method = tail_method::underflow;
        t.converged = true;
        if (logs == tail_logs::when_tiny) {
            // Nothing of the logarithms is known yet.
            const count_tails_result full = count_tails(x, y, r, max_iterations, tail_logs::both);
            t.log_lower = full.log_lower;
            t.log_upper = full.log_upper;
        }
        return t;
    }
    point_probability g = negative_binomial_point(x, y, r, with_logs);
    const double n = x + y + 1;
    const side_odds o = odds_of(t.above_direct, r, q);
    const double odds = o.odds;
    const double p_off = r.p_lo / r.p;
    // The directly computed tail as a multiple of g.
    double factor = -1;
    if (x >= QUADRATURE_MIN && y >= QUADRATURE_MIN) {
        // x q - y p, small near the centre, from exact products.
        const double_pair xq = two_product_whole(x, r.q.hi), yp = two_product_whole(y, r.p);
        const double_pair d = add(add(xq, negate(yp)), double_pair{x * r.q.lo - y * r.p_lo, 0});
        const double gap = d.hi + d.lo;
        const double j = t.above_direct ? tail_integral(y, x, odds, -gap / r.p)
                                        : tail_integral(x, y, odds, gap / q);
        if (j >= 0) {
            // (The integral itself hardly moves with the odds at a given
            // alpha; above, the factor q / p does, by odds_off.)
            factor = t.above_direct ? (odds * n) * (j + j * o.off) : n * j;
            t.method = tail_method::quadrature;
            t.converged = true;
        }
    }
    if (factor < 0) {
        fraction_result f;
        factor = fraction_factor(t.above_direct, x, y, r, o, max_iterations, &f);
        t.method = tail_method::fraction;
        t.iterations = f.iterations;
        t.converged = f.converged;
    }
    if (!t.above_direct) {
        t.direct = t.lower = times_power_of_two(g.mantissa * factor, g.exponent);
        t.above = 1 - t.lower;
        // P(y' >= y) = 1 - P(y' <= y - 1), P(y' <= y - 1) = g (factor - 1)
        // (one rounding of a quantity that grows with y: P(y' >= y) falls
        // with y, to the last bit). Where that difference cancels, P(y' <=
        // y - 1) = b(x + 1; n - 1, p) F(x + 1, y, p / q), b(x + 1; n - 1, p)
        // = g y / ((x + 1) q).
        double below = times_power_of_two(g.mantissa * (factor - 1), g.exponent);
        t.upper = 1 - below;
        const bool logs_here = with_logs || (logs == tail_logs::when_tiny && is_tiny(t.lower));
        if (factor < 2 && y > 0 && logs_here) {
            const bool in_x = r.p <= 0.5;
            const fraction_result f = in_x ? beta_fraction_in_x(x + 1, y, r.p, max_iterations)
                                           : beta_fraction(x + 1, y, odds, max_iterations);
            const double value = at_exact_variable(f.value, x + 1, y, odds, in_x ? p_off : o.x_off);
            below = times_power_of_two(g.mantissa * ((y / ((x + 1) * q)) * value), g.exponent);
            // (Where lower is tiny, below is tinier: 1 - below is 1 either way.)
            if (with_logs) t.upper = 1 - below;
        }
        if (logs_here) {
            if (!with_logs) g.log = point_log(g, r);
            t.log_lower = log_of_direct(t.lower, g.log + std::log(factor));
            t.log_upper = std::log1p(-below);
        }
    } else {
        t.direct = t.above = times_power_of_two(g.mantissa * factor, g.exponent);
        t.lower = 1 - t.above;
        t.upper = times_power_of_two(g.mantissa * (1 + factor), g.exponent);
        if (with_logs || (logs == tail_logs::when_tiny && is_tiny(t.upper))) {
            if (!with_logs) g.log = point_log(g, r);
            t.log_lower = std::log1p(-t.above);
            t.log_upper = log_of_direct(t.upper, g.log + std::log1p(factor));
        }
    }
    if (t.method == tail_method::fraction && t.converged && t.direct > 0.5) {
        fraction_result f;
        const bool above = !t.above_direct;
        const double other =
            fraction_factor(above, x, y, r, odds_of(above, r, q), OTHER_SIDE_ITERATIONS, &f);
        if (f.converged) {
            if (!with_logs) g.log = point_log(g, r);
            if (above) {
                t.above = times_power_of_two(g.mantissa * other, g.exponent);
                t.upper = times_power_of_two(g.mantissa * (1 + other), g.exponent);
                if (with_logs) t.log_upper = log_of_direct(t.upper, g.log + std::log1p(other));
            } else {
                t.lower = times_power_of_two(g.mantissa * other, g.exponent);
                if (with_logs) t.log_lower = log_of_direct(t.lower, g.log + std::log(other));
            }
        }
    }
    if (y == 0) {  // P(y' >= 0)
        t.upper = 1;
        t.log_upper = 0;
    }
    return t;
}

}  // namespace quorvel::detail
