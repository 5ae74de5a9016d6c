// The two tail probabilities of a count in library 2, given the count x in
// library 1, and the library ratio they are evaluated at.
#ifndef QUORVEL_TAILS_H
#define QUORVEL_TAILS_H

#include <cstdint>

#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

// p = n1 / (n1 + n2). The sum is formed in 64 bits, so it cannot overflow
// for sizes that fit in 32 bits (or for column totals of a table).
inline double library_ratio(int64_t n1, int64_t n2) {
    return static_cast<double>(n1) / static_cast<double>(n1 + n2);
}

// The iteration limit of a rule: quorvel's, or one every count up to 2^31
// converges within.
inline int maxit_of(iterations rule) {
    return rule == iterations::classic ? MAXIT : MAXIT_EXTENDED;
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

}  // namespace quorvel::detail

#endif
