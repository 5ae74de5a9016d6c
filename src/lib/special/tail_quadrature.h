// The tail of a count near the centre of its distribution as an integral
// of fixed cost: Gauss-Legendre quadrature of the beta density written in
// deviance form.
#ifndef QUORVEL_TAIL_QUADRATURE_H
#define QUORVEL_TAIL_QUADRATURE_H

namespace quorvel::detail {

// J = integral over s in [0, 1] of (1 - s)^x (1 + s t)^y, for whole
// x, y >= 200 and odds t > 0, given alpha = x - y t (carried exactly by
// the caller; near the centre it is a small difference of large numbers).
// Then P(y' <= y) = n g J(x, y, p / q) and P(y' > y) = n g (q / p)
// J(y, x, q / p), n = x + y + 1, g = P(y' = y).
// Returns a negative number where the integrand does not fall off fast
// enough within s, s t <= 0.6 (far from the centre, or counts too small):
// the continued fraction is the method there.
// The sum is formed in vectors of four lanes where the processor has them,
// else of two, to the same bits; lanes = 2 asks for two (for the tests).
double tail_integral(double x, double y, double t, double alpha, int lanes = 0);

}  // namespace quorvel::detail

#endif
