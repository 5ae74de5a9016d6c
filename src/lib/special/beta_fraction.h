// The continued fraction of the regularized incomplete beta function,
// as a ratio to the binomial point probability at its first term.
#ifndef QUORVEL_BETA_FRACTION_H
#define QUORVEL_BETA_FRACTION_H

namespace quorvel::detail {

struct fraction_result {
    double value;    // F, with I_x(a, b) = b(a; a + b - 1, x) F
    int iterations;  // pairs of terms evaluated
    bool converged;
};

// F for whole a, b >= 1 and the odds t = x / (1 - x) of x in (0, 1). Fast
// where x lies below the mean, x < (a + 1) / (a + b + 2). Stops when two
// successive approximants agree to 2^-54, or after max_iterations pairs of
// terms.
fraction_result beta_fraction(double a, double b, double t, int max_iterations);

// The same F from the fraction in x itself, for x in (0, 1/2] (exact).
fraction_result beta_fraction_in_x(double a, double b, double x, int max_iterations);

}  // namespace quorvel::detail

#endif
