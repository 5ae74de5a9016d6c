// The regularized incomplete gamma function in logarithms, and its inverse:
// ln P(a, t) and ln Q(a, t) = ln(1 - P(a, t)) for a > 0, t >= 0, where
//   P(a, t) = (1 / Gamma(a)) * integral from 0 to t of u^(a-1) e^-u du.
// They map counts between negative binomial means by their quantiles (the
// gamma half of the pseudo-counts), where about 1e-14 relative is plenty:
// the series for P below t = a + 1, Legendre's continued fraction for Q
// above, the other tail as the complement of the one computed.
#ifndef QUORVEL_GAMMA_TAILS_H
#define QUORVEL_GAMMA_TAILS_H

namespace quorvel::detail {

double log_gamma_lower(double a, double t);  // ln P(a, t); -inf at t = 0
double log_gamma_upper(double a, double t);  // ln Q(a, t); 0 at t = 0

// The t >= 0 with ln P(a, t) = log_p (lower) or ln Q(a, t) = log_p (upper),
// for log_p <= 0: on ln t from `start` (a guess above 0; else from a), by
// steps of the tail's series reversion to the fourth order (Newton's where
// that would not converge fast), kept inside the bracket of the points it
// has seen; the last step is taken unevaluated once its error is far below
// the rounding.
double gamma_quantile(double a, double log_p, bool lower, double start = 0);
// The same with lga = ln Gamma(a) given, for many quantiles of one shape.
double gamma_quantile_at(double a, double lga, double log_p, bool lower, double start);

}  // namespace quorvel::detail

#endif
