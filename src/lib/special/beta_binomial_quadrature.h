// The upper tail of a beta-binomial count far from its ends as an
// integral of fixed cost: the binomial tail against the beta density.
#ifndef QUORVEL_BETA_BINOMIAL_QUADRATURE_H
#define QUORVEL_BETA_BINOMIAL_QUADRATURE_H

#include <cstdint>

#include "lib/special/exact_sum.h"

namespace quorvel::detail {

// ln P(X >= x) for X ~ BetaBinomial(s, a, b), 1 <= x <= s - 1, x - 1 and
// s - x at most 2^31, a, b > 0, x at or above the mean s a / (a + b), as
//   P(X >= x) = integral over (0, 1) of Beta(t; a, b) P(Bin(s, t) >= x) dt,
// P(Bin(s, t) >= x) = I_t(x, s - x + 1) the library's accurate binomial
// tail (count_tails.h) and the beta density in deviance form. Up to t1,
// where the binomial tail is 1 but for e^-46, a composite Gauss-Legendre
// rule of 16 points a panel on the scale t = t* + w sinh(u) around the
// integrand's peak t* (w its width), t carried to twice the working
// precision; above t1 the density's own upper tail I_(1 - t1)(b, a) from
// its continued fraction, so that no rule meets the density's endpoint
// (1 - t)^(b - 1) at t = 1 (singular for b < 1). At t = 0 the binomial tail,
// of order t^x, takes the density's t^(a - 1) to t^(x + a - 1): the caller
// integrates only from x = 10 on. The peak is that of the density times the
// binomial point probability at x, which the binomial tail follows below
// its edge: deep in a tail the integrand's mass lies there, far from the
// edge x / s.
double beta_binomial_upper_log_quadrature(int64_t x, int64_t s, double a, double b);

// k ln(k / m) + m - k for real k > 0 and a pair m > 0 (the beta density's
// deviances, which the expansion shares).
double real_deviance(double k, double_pair m);

}  // namespace quorvel::detail

#endif
