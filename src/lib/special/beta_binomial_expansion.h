// The upper tail of a beta-binomial count where the count is large against
// the shapes: a series of fixed, small cost in place of the quadrature.
#ifndef QUORVEL_BETA_BINOMIAL_EXPANSION_H
#define QUORVEL_BETA_BINOMIAL_EXPANSION_H

#include <cstdint>

namespace quorvel::detail {

// ln P(X >= x) for X ~ BetaBinomial(s, a, b), x at or above the mean, or NaN
// where the series is not known to be accurate (the caller integrates then).
// P(Bin(s, u) >= x) = P(T <= u) for T ~ Beta(x, s - x + 1), so that
//   P(X >= x) = E[G(T)],  G(t) = P(U > t) = I_(1 - t)(b, a),  U ~ Beta(a, b),
// and with G expanded about m = E[T] = x / (s + 1), f the density of U,
//   P(X >= x) = G(m) - f(m) sum_(j >= 1) c_j mu_(j+1) / (j + 1),
// c_j the Taylor coefficients of f(m + z) / f(m) and mu_k the central
// moments of T. T's spread is about sqrt(m (1 - m) / s), narrow where s is
// large against a + b, so the series falls fast; G(m) and f(m) / G(m) come
// from the beta continued fraction at m.
double beta_binomial_upper_log_expansion(int64_t x, int64_t s, double a, double b);

}  // namespace quorvel::detail

#endif
