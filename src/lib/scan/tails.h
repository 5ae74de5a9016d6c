// The two tail probabilities of a count in library 2, given the count x in
// library 1, and the library ratio they are evaluated at.
#ifndef QUORVEL_TAILS_H
#define QUORVEL_TAILS_H

#include <cstdint>

#include "lib/special/count_tails.h"
#include "lib/special/exact_ratio.h"
#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

// p = n1 / (n1 + n2), the double the classic rule takes (the accurate
// tails take library_split(n1, n2), the ratio to twice the precision). The
// sum is formed in 64 bits, so it cannot overflow for sizes that fit in 32
// bits (or for column totals of a table).
inline double library_ratio(int64_t n1, int64_t n2) {
    return static_cast<double>(n1) / static_cast<double>(n1 + n2);
}

// count + 1 as a double, formed without overflow.
inline double count_plus_one(int32_t count) {
    return static_cast<double>(int64_t{count} + 1);
}

// L(k) = P(y <= k | x) = I_p(x + 1, k + 1).
inline beta_result lower_tail(int32_t x, int32_t k, double p, int maxit = MAXIT) {
    return betai_eval(count_plus_one(x), count_plus_one(k), p, maxit);
}

// U(k) = I_{1-p}(k + 1, x + 1), the tail the output labels "y >= k". In
// exact arithmetic it is 1 - L(k). It is evaluated on its own, never derived
// from L(k), and the two may differ in the last digits.
inline beta_result upper_tail(int32_t x, int32_t k, double p, int maxit = MAXIT) {
    return betai_eval(count_plus_one(k), count_plus_one(x), 1 - p, maxit);
}

// Both tails of the count y given x as the library computes them by
// default (count_tails.h): accurate to a few units in the last place at
// every depth, and cheap at every depth. The continued fraction, where it
// is used, converges well within MAXIT_EXTENDED.
inline count_tails_result accurate_tails(int32_t x, int32_t y, const split_ratio &r,
                                         bool with_logs = false) {
    return count_tails(static_cast<double>(x), static_cast<double>(y), r, MAXIT_EXTENDED, with_logs);
}
inline count_tails_result accurate_tails(int32_t x, int32_t y, double p, bool with_logs = false) {
    return accurate_tails(x, y, split(p), with_logs);
}

// The same tails in the form of a betai call, for the scans: L(k) =
// P(y' <= k), and U(k) = P(y' > k) = P(y' >= k + 1), the scans' upper
// tail. The fraction is the tail computed directly; the other is one
// minus it.
// A ratio outside [0, 1] fails as betai does.
// The split ratio r, where given, is the ratio (p its double).
inline beta_result accurate_lower_tail(int32_t x, int32_t k, double p,
                                       const split_ratio *r = nullptr) {
    if (!(p >= 0 && p <= 1)) return beta_result{0, 0, false, 0, status::bad_ratio};
    const count_tails_result t = r ? accurate_tails(x, k, *r) : accurate_tails(x, k, p);
    return beta_result{t.lower, t.direct, t.above_direct, t.iterations,
                       t.converged ? status::ok : status::no_convergence};
}
inline beta_result accurate_upper_tail(int32_t x, int32_t k, double p,
                                       const split_ratio *r = nullptr) {
    if (!(p >= 0 && p <= 1)) return beta_result{0, 0, false, 0, status::bad_ratio};
    const count_tails_result t = r ? accurate_tails(x, k, *r) : accurate_tails(x, k, p);
    return beta_result{t.above, t.direct, !t.above_direct, t.iterations,
                       t.converged ? status::ok : status::no_convergence};
}

}  // namespace quorvel::detail

#endif
