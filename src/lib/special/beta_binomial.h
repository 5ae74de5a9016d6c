// Tails of the beta-binomial (Polya) distribution: X ~ BetaBinomial(s, a, b)
// is Binomial(s, t) with t ~ Beta(a, b). It is the distribution of a
// library's count given the sum s of two negative binomial counts of
// dispersion D whose gamma shapes are a and b (a = b = 1 / D at equal
// library sizes), so the negative-binomial exact test's tails are these.
#ifndef QUORVEL_BETA_BINOMIAL_H
#define QUORVEL_BETA_BINOMIAL_H

#include <cstdint>

namespace quorvel::detail {

struct beta_binomial_tails_result {
    double lower;      // P(X <= x)
    double upper;      // P(X >= x)
    double log_lower;  // ln P(X <= x), finite where P(X <= x) is below the double range
    double log_upper;  // ln P(X >= x), likewise
    bool ok;           // false for arguments outside the contract (all four NaN then)
};

// Contract: for 0 <= x <= s <= 2^32 (two counts of up to 2^31) and finite a, b > 0, both tails of X ~
// BetaBinomial(s, a, b) and their logarithms; swapping (x, a) with (s - x, b)
// swaps lower and upper bit for bit.
beta_binomial_tails_result beta_binomial_tails(int64_t x, int64_t s, double a, double b);

// ln P(X = k) for 0 <= k <= s (the saddle-point form: deviances and
// Stirling remainders, no difference of large log-gamma values).
double beta_binomial_log_point(int64_t k, int64_t s, double a, double b);

// ln P(X >= x) summed term by term from x up (for x at or above the mean;
// what the tails use where the standard deviation is at most 300), for
// the tests that hold the quadrature against it.
double beta_binomial_upper_log_sum(int64_t x, int64_t s, double a, double b);

// d(z) = ln Gamma(z) - ((z - 1/2) ln z - z + ln sqrt(2 pi)) for real z > 0:
// the Stirling remainder at real arguments (the gamma shapes), which the
// beta-binomial's point probability and its quadrature share.
double stirling_delta(double z);

}  // namespace quorvel::detail

#endif
