// Both tails of a count: a point probability in the saddle-point form
// (binomial_point.cpp) times a ratio from the continued fraction
// (beta_fraction.cpp) or, for large counts, from a quadrature of fixed cost
// (tail_quadrature.cpp), on whichever side of the mean the fraction is fast:
//   P(y' <= y) = I_p(a, b) = b(a; n, p) F(a, b, p / q),
//   P(y' > y)  = I_q(b, a) = b(b; n, q) F(b, a, q / p),
// a = x + 1, b = y + 1, n = x + y + 1, both point probabilities multiples
// of g = P(y' = y). The other tail is one minus the direct one (which is
// at most about a half), and P(y' >= y) = P(y' > y) + g, a sum of two
// positive terms. Counts below 1000 (and others whose binomial
// sum is short) take the tail as a sum of terms in pairs instead
// (binomial_series.h; tail_series.h near the centre of some larger ones).
#include "lib/special/count_tails.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib/special/beta_fraction.h"
#include "lib/special/binomial_series.h"
#include "lib/special/exp_pair.h"
#include "lib/special/incomplete_beta.h"
#include "lib/special/tail_quadrature.h"
#include "lib/special/tail_series.h"

namespace quorvel::detail {

namespace {

#define QUORVEL_INLINE inline __attribute__((always_inline))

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

// The limits of I_p(x + 1, y + 1) at an empty library: at p = 0 every
// count of library 2 is above y, at p = 1 it is 0.
count_tails_result at_empty_library(double y, const split_ratio &r) {
    count_tails_result t{};
    const bool one = r.p == 1;
    t.lower = t.direct = one ? 1 : 0;
    t.above = one ? 0 : 1;
    t.upper = one && y > 0 ? 0 : 1;
    t.log_lower = std::log(t.lower);
    t.log_upper = std::log(t.upper);
    t.converged = r.p == 0 || one;
    return t;
}

// Every tail 0 or 1 (underflows): the logarithms, where asked for when
// tiny, from the full evaluation.
count_tails_result underflowed(double x, double y, const split_ratio &r, int max_iterations,
                               tail_logs logs, bool above_direct) {
    count_tails_result t{};
    t.above_direct = above_direct;
    t.direct = 0;
    t.lower = above_direct ? 1 : 0;
    t.above = 1 - t.lower;
    t.upper = above_direct && y > 0 ? 0 : 1;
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

// The series (tail_series.h) costs about five nanoseconds a term (the
// fraction's iteration six and a half, the quadrature 330 in all); it is
// used within 3 standard deviations of the mean where it is expected to
// need at most SERIES_TERMS_MAX terms, and further out for the tail below
// within 40 (bench/tail_speed against R's pbeta, bench/ratio_accuracy:
// the tail above further out made the tails of counts of about 10 8 per
// cent slower and hardly more accurate; the tail below within 40 terms
// took "ratio" from 8.6 units to 5.5 and those of about 100 12 per cent
// slower).
constexpr double SERIES_TERMS_MAX = 150;

// The binomial sum (binomial_series.h) is used for counts below
// SMALL_COUNTS (where it takes at most about 210 terms: n p q is at most
// 500) and wherever else it is expected to end within BINOMIAL_TERMS_MAX
// terms. With the fraction and the quadrature, counts below 1000 were off
// by up to 10 units (17 for logarithms), with the sum by at most 1
// (bench/ratio_accuracy, table "small"); up to 100 terms elsewhere took
// the switch points "stirling-*" from 3.9 units to 0.9. A longer sum would
// be slower than the fraction or the quadrature by more than R's pbeta
// allows (bench/tail_speed: counts of 1000 to 1500 3 to 8 standard
// deviations out took 262 ns with up to 60 terms, 267 with 100, 463 with
// 200).
constexpr double SMALL_COUNTS = 1000;
constexpr double BINOMIAL_TERMS_MAX = 100;

// m 2^e for a pair m.
double_pair scaled_pair(double_pair m, int e) {
    return {times_power_of_two(m.hi, e), times_power_of_two(m.lo, e)};
}
// 1 - v for a pair v in [0, 1], rounded once.
double one_minus(double_pair v) {
    const double_pair d = two_sum(1, -v.hi);
    return d.hi + (d.lo - v.lo);
}
// ln v for a pair v in (0, 1]: of v itself where it is a normal number up
// to DIRECT_LOG_MAX, as ln(1 + (v - 1)) above (v - 1 exact but for v.lo),
// else (below the normal range) ln g + ln factor, factor = v / g.
double log_of_pair(double_pair v, const point_probability &g, double_pair factor) {
    if (v.hi >= std::numeric_limits<double>::min() && v.hi <= DIRECT_LOG_MAX)
        return std::log(v.hi) + v.lo / v.hi;
    if (v.hi > DIRECT_LOG_MAX) {
        const double d = v.hi - 1;
        return std::log1p(d) + v.lo / v.hi;
    }
    return g.log + (std::log(factor.hi) + factor.lo / factor.hi);
}
// ln(1 - v) for a pair v in [0, 1).
double log_one_minus(double_pair v) { return std::log1p(-v.hi) - v.lo / (1 - v.hi); }

// The negative binomial series' sum S on one side (tail_series.h), with
// its rest from the fraction where it stopped early. False where the sum
// did not end within twice the terms expected.
bool series_sum(double x, double y, const split_ratio &r, bool side_above, double_pair &sum_out) {
    const series_result s = tail_series(x, y, r, side_above, static_cast<int>(2 * SERIES_TERMS_MAX));
    if (!s.complete && !s.rest) return false;
    double_pair sum = s.sum;
    if (s.rest) {
        // The rest from the fraction at y + m (above) or y - m (below), as
        // a multiple of the last term: its error, tens of units at most,
        // is below a unit of SERIES_REST of the sum.
        fraction_result f;
        const double m = s.terms, from = side_above ? y + m : y - m;
        const double beyond = fraction_factor(side_above, x, from, r, odds_of(side_above, r, r.q.hi + r.q.lo),
                                              MAXIT_EXTENDED, &f);
        if (!f.converged) return false;
        const double rest = (s.term.hi + s.term.lo) * (side_above ? beyond : beyond - 1);
        sum = quick_two_sum(sum.hi, sum.lo + rest);
    }
    sum_out = sum;
    return true;
}

// Both tails from the sum S on one side and g, as pairs, each tail formed
// as a pair and rounded once (the other tail as one minus the direct one,
// which then loses nothing).
QUORVEL_INLINE void from_sum(const split_ratio &r, const point_probability &g_in, tail_logs logs,
                             bool side_above, double_pair sum, count_tails_result &t) {
    const bool with_logs = logs == tail_logs::both;
    t.above_direct = side_above;
    point_probability g = g_in;
    const double_pair gm{g.mantissa, g.mantissa_lo};
    const double_pair with_first = add(double_pair{1, 0}, sum);
    // above: P(y' > y) = g S, P(y' >= y) = g (1 + S); below: P(y' <= y - 1)
    // = g S, P(y' <= y) = g (1 + S).
    const double_pair beyond = scaled_pair(product_pair<false>(gm, sum), g.exponent);
    const double_pair through = scaled_pair(product_pair<false>(gm, with_first), g.exponent);
    t.method = tail_method::series;
    t.iterations = 0;
    t.converged = true;
    const bool tiny = std::fmin(beyond.hi, through.hi) < std::numeric_limits<double>::min();
    const bool logs_here = with_logs || (logs == tail_logs::when_tiny && tiny);
    if (logs_here && !with_logs) g.log = point_log(g, r);
    if (t.above_direct) {
        t.direct = t.above = beyond.hi + beyond.lo;
        t.lower = one_minus(beyond);
        t.upper = through.hi + through.lo;
        if (logs_here) {
            t.log_lower = log_one_minus(beyond);
            t.log_upper = log_of_pair(through, g, with_first);
        }
    } else {
        t.direct = t.lower = through.hi + through.lo;
        t.above = one_minus(through);
        t.upper = one_minus(beyond);
        if (logs_here) {
            t.log_lower = log_of_pair(through, g, with_first);
            t.log_upper = log_one_minus(beyond);
        }
    }
}

// Whether the binomial sum may be taken: counts below SMALL_COUNTS, or a
// binomial variance up to 1000 (beyond it the sum takes more than 100
// terms within 12 sds of the mean: not worth the choice's time).
QUORVEL_INLINE bool binomial_candidate(double x, double y, double p, double q) {
    return (x < SMALL_COUNTS && y < SMALL_COUNTS) || ((x + y + 1) * p) * q <= 1000;
}

// Both tails from the binomial sum (binomial_series.h), for counts below
// SMALL_COUNTS or where it is expected to end within BINOMIAL_TERMS_MAX
// terms; false (t unchanged) elsewhere. (Called apart, so that the tails
// of large counts, which take neither sum, keep their registers.)
__attribute__((noinline)) bool from_binomial_series(double x, double y, const split_ratio &r, double q,
                                                    const point_probability &g, tail_logs logs,
                                                    count_tails_result &t) {
    const binomial_choice c = binomial_side(x, y, r.p, q);
    if (!(c.terms <= BINOMIAL_TERMS_MAX || (x < SMALL_COUNTS && y < SMALL_COUNTS))) return false;
    const binomial_sum b = binomial_series(x, y, r, c.above, static_cast<int>(2 * c.terms));
    if (!b.complete) return false;
    from_sum(r, g, logs, c.above, b.sum, t);
    return true;
}

// Both tails from the negative binomial series, where series_choice takes
// it; false (t unchanged) elsewhere.
QUORVEL_INLINE bool from_series(double x, double y, const split_ratio &r, double q, bool above_direct,
                               const point_probability &g, tail_logs logs, count_tails_result &t) {
    const series_side side = series_choice(x, y, r.p, q, above_direct, SERIES_TERMS_MAX);
    double_pair sum;
    if (side == series_side::none || !series_sum(x, y, r, side == series_side::above, sum)) return false;
    from_sum(r, g, logs, side == series_side::above, sum, t);
    return true;
}

// g f for a pair f, rounded once (g as the pair it is).
double times_g(const point_probability &g, double_pair f) {
    const double_pair m = two_product(g.mantissa, f.hi);
    return times_power_of_two(m.hi + (m.lo + (g.mantissa_lo * f.hi + g.mantissa * f.lo)), g.exponent);
}

// The directly computed tail as a multiple of g, by the quadrature where
// it applies (else -1).
double quadrature_factor(double x, double y, const split_ratio &r, double q, const side_odds &o,
                         bool above_direct) {
    if (!(x >= QUADRATURE_MIN && y >= QUADRATURE_MIN)) return -1;
    const double n = x + y + 1;
    // x q - y p, small near the centre, from exact products.
    const double_pair xq = two_product_whole(x, r.q.hi), yp = two_product_whole(y, r.p);
    const double_pair d = add(add(xq, negate(yp)), double_pair{x * r.q.lo - y * r.p_lo, 0});
    const double gap = d.hi + d.lo;
    const double j = above_direct ? tail_integral(y, x, o.odds, -gap / r.p) : tail_integral(x, y, o.odds, gap / q);
    if (j < 0) return -1;
    // (The integral itself hardly moves with the odds at a given alpha;
    // above, the factor q / p does, by o.off.)
    return above_direct ? (o.odds * n) * (j + j * o.off) : n * j;
}

// Both tails from g and the direct tail's factor (quadrature or fraction).
void from_factor(double x, double y, const split_ratio &r, double q, const side_odds &o, int max_iterations,
                 tail_logs logs, double factor, point_probability &g, count_tails_result &t) {
    const bool with_logs = logs == tail_logs::both;
    if (!t.above_direct) {
        t.direct = t.lower = times_g(g, {factor, 0});
        t.above = 1 - t.lower;
        // P(y' >= y) = 1 - P(y' <= y - 1), P(y' <= y - 1) = g (factor - 1)
        // (one rounding of a quantity that grows with y: P(y' >= y) falls
        // with y, to the last bit). Where that difference cancels, P(y' <=
        // y - 1) = b(x + 1; n - 1, p) F(x + 1, y, p / q), b(x + 1; n - 1, p)
        // = g y / ((x + 1) q).
        double below = times_g(g, two_sum(factor, -1));
        t.upper = 1 - below;
        const bool logs_here = with_logs || (logs == tail_logs::when_tiny && is_tiny(t.lower));
        if (factor < 2 && y > 0 && logs_here) {
            const bool in_x = r.p <= 0.5;
            const fraction_result f = in_x ? beta_fraction_in_x(x + 1, y, r.p, max_iterations)
                                           : beta_fraction(x + 1, y, o.odds, max_iterations);
            const double value = at_exact_variable(f.value, x + 1, y, o.odds, in_x ? r.p_lo / r.p : o.x_off);
            below = times_g(g, {(y / ((x + 1) * q)) * value, 0});
            // (Where lower is tiny, below is tinier: 1 - below is 1 either way.)
            if (with_logs) t.upper = 1 - below;
        }
        if (logs_here) {
            if (!with_logs) g.log = point_log(g, r);
            t.log_lower = log_of_direct(t.lower, g.log + std::log(factor));
            t.log_upper = std::log1p(-below);
        }
    } else {
        t.direct = t.above = times_g(g, {factor, 0});
        t.lower = 1 - t.above;
        t.upper = times_g(g, two_sum(1, factor));
        if (with_logs || (logs == tail_logs::when_tiny && is_tiny(t.upper))) {
            if (!with_logs) g.log = point_log(g, r);
            t.log_lower = std::log1p(-t.above);
            t.log_upper = log_of_direct(t.upper, g.log + std::log1p(factor));
        }
    }
}

// Where the fraction's direct tail is above a half, the other tail from
// its own fraction (see OTHER_SIDE_ITERATIONS).
void other_side_above_half(double x, double y, const split_ratio &r, double q, tail_logs logs,
                           point_probability &g, count_tails_result &t) {
    const bool with_logs = logs == tail_logs::both;
    fraction_result f;
    const bool above = !t.above_direct;
    const double other = fraction_factor(above, x, y, r, odds_of(above, r, q), OTHER_SIDE_ITERATIONS, &f);
    if (!f.converged) return;
    if (!with_logs) g.log = point_log(g, r);
    if (above) {
        t.above = times_g(g, {other, 0});
        t.upper = times_g(g, two_sum(1, other));
        if (with_logs) t.log_upper = log_of_direct(t.upper, g.log + std::log1p(other));
    } else {
        t.lower = times_g(g, {other, 0});
        if (with_logs) t.log_lower = log_of_direct(t.lower, g.log + std::log(other));
    }
}

}  // namespace

count_tails_result count_tails(double x, double y, const split_ratio &r, int max_iterations,
                               tail_logs logs) {
    // (One result, returned from every path, so that it is built in place:
    // a copy at the end cost the tails of large counts 2 per cent.)
    count_tails_result t{};
    if (!(r.p > 0 && r.p < 1)) {
        t = at_empty_library(y, r);
        return t;
    }
    const bool with_logs = logs == tail_logs::both;
    const double q = r.q.hi + r.q.lo;
    const bool above_direct = above_is_direct(x, y, r.p);
    if (!with_logs && underflows(x, y, r.p, q, above_direct)) {
        t = underflowed(x, y, r, max_iterations, logs, above_direct);
        return t;
    }
    t.above_direct = above_direct;
    point_probability g = negative_binomial_point(x, y, r, with_logs);
    if (!(binomial_candidate(x, y, r.p, q) && from_binomial_series(x, y, r, q, g, logs, t)) &&
        !from_series(x, y, r, q, above_direct, g, logs, t)) {
        const side_odds o = odds_of(above_direct, r, q);
        double factor = quadrature_factor(x, y, r, q, o, above_direct);
        if (factor >= 0) {
            t.method = tail_method::quadrature;
            t.converged = true;
        } else {
            fraction_result f;
            factor = fraction_factor(above_direct, x, y, r, o, max_iterations, &f);
            t.method = tail_method::fraction;
            t.iterations = f.iterations;
            t.converged = f.converged;
        }
        from_factor(x, y, r, q, o, max_iterations, logs, factor, g, t);
        if (t.method == tail_method::fraction && t.converged && t.direct > 0.5)
            other_side_above_half(x, y, r, q, logs, g, t);
    }
    if (y == 0) {  // P(y' >= 0)
        t.upper = 1;
        t.log_upper = 0;
    }
    return t;
}

}  // namespace quorvel::detail
