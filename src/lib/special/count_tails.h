// Both tails of a count y in library 2 given the count x in library 1,
// from one evaluation: the smaller of P(y' <= y) and P(y' > y) directly,
// the other from it, and P(y' >= y) as P(y' > y) plus the point
// probability, a sum of two positive terms.
#ifndef QUORVEL_COUNT_TAILS_H
#define QUORVEL_COUNT_TAILS_H

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

// underflow: far enough in a tail that every tail formed from g is 0 or 1;
// series: small counts, summed term by term.
enum class tail_method : unsigned char { fraction, quadrature, underflow, series };

struct count_tails_result {
    double lower;       // P(y' <= y) = I_p(x + 1, y + 1)
    double upper;       // P(y' >= y)
    double above;       // P(y' > y) = 1 - lower
    double log_lower, log_upper;  // their logarithms, finite below the double range
                                  // (0 unless with_logs)
    double direct;      // lower, or above, as computed directly
    bool above_direct;  // which of the two: above (true), lower (false)
    tail_method method;
    int iterations;     // of the continued fraction (0 for the quadrature)
    bool converged;
};

// Whether P(y' > y) rather than P(y' <= y) is the tail computed directly:
// p at or above (x + 2) / (x + y + 4), the mean side of I_p(x + 1, y + 1)
// where its continued fraction is slow.
inline bool above_is_direct(double x, double y, double p) { return !(p < (x + 2) / ((x + y) + 4)); }

// Which logarithms count_tails forms.
enum class tail_logs : unsigned char {
    none,       // none: they cost a third of the time
    both,       // both
    when_tiny,  // both where the smaller tail is below the normal range (where
                // its logarithm is more than the logarithm of its value), as
                // `both` forms them; the tails themselves as with `none`
};

// x, y whole numbers from 0 to 2^31, p in [0, 1] (0 and 1 give the
// limits; outside, converged is false). max_iterations bounds the
// continued fraction (converged false when it is reached).
count_tails_result count_tails(double x, double y, const split_ratio &r, int max_iterations,
                               tail_logs logs);
inline count_tails_result count_tails(double x, double y, const split_ratio &r,
                                      int max_iterations, bool with_logs = true) {
    return count_tails(x, y, r, max_iterations, with_logs ? tail_logs::both : tail_logs::none);
}

}  // namespace quorvel::detail

#endif
