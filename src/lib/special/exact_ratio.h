// The library ratio p = n1 / (n1 + n2) and its complement q = n2 / (n1 +
// n2), each to twice the working precision, from the sizes themselves: the
// tails then depend on no rounded ratio. (1 - fl(p) carries the rounding
// of p into q: at n1 / n2 = 1e15 it is off by tens of per cent.)
#ifndef QUORVEL_EXACT_RATIO_H
#define QUORVEL_EXACT_RATIO_H

#include <cstdint>

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

// For whole sizes n1, n2 >= 0 whose sum fits in 64 bits, at least one of
// them above 0. p is the double static_cast<double>(n1) /
// static_cast<double>(n1 + n2), as the classic rule takes it.
split_ratio library_split(int64_t n1, int64_t n2);
// For sizes that need not be whole (normalised ones), both finite, at
// least one above 0: p is size1 / (size1 + size2).
split_ratio library_split(double size1, double size2);

// a / b for pairs, to about 2^-104 relative; hi is a.hi / b.hi rounded.
double_pair quotient(double_pair a, double_pair b);

}  // namespace quorvel::detail

#endif
