// The upper tail of a beta-binomial count far from its ends as an
// integral of fixed cost: the binomial tail against the beta density.
#ifndef QUORVEL_BETA_BINOMIAL_QUADRATURE_H
#define QUORVEL_BETA_BINOMIAL_QUADRATURE_H

#include <cstdint>

namespace quorvel::detail {

// ln P(X >= x) for X ~ BetaBinomial(s, a, b), 1 <= x <= s - 1, x - 1 and
// s - x at most 2^31, a, b >= 1, x at or above the mean s a / (a + b), as
//   P(X >= x) = integral over (0, 1) of Beta(t; a, b) P(Bin(s, t) >= x) dt,
// P(Bin(s, t) >= x) = I_t(x, s - x + 1) the library's accurate binomial
// tail (count_tails.h) and the beta density in deviance form. The
// integrand has two scales, the binomial tail's width sqrt(t (1 - t) / s)
// and the beta's: t = t* + w sinh(u) around its peak t* (w the narrower
// width) makes it smooth in u, and a composite Gauss-Legendre rule of 16
// points a panel takes it.
double beta_binomial_upper_log_quadrature(int64_t x, int64_t s, double a, double b);

}  // namespace quorvel::detail

#endif
