// How far a computed tail can lie from the exact one: the bound of the
// classic evaluation (betai) first, then count_tails_error_bound, the one
// of the accurate tails.
//
// betai computes a fraction q = (F * betacf) / divisor and returns q or
// 1 - q. For the whole-number arguments the tails use, the computed q is
// within  eta * q + FRACTION_ABS_ERROR  of the exact value it stands for
// (I_x(a, b), or 1 - I_x(a, b) when complemented), with eta from
// fraction_error_bound. The error comes from the Lanczos series (about 2e-10
// in each ln Gamma), from rounding in ln Gamma and in the logarithms that F
// is formed from (they grow with the size of the arguments), and from the
// continued fraction. bench/tail_error_study measures the actual errors
// against an independent long double evaluation; the bound keeps a factor
// of three or more above the worst seen there.
#ifndef QUORVEL_TAIL_BOUND_H
#define QUORVEL_TAIL_BOUND_H

#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

// Absolute part of the bound: below the normal range F and the products
// formed from it keep only an absolute precision, about a unit of 2^-1074
// (the factor betacf / divisor is below 1 in tails that deep). Measured: at
// most 1 unit beyond the relative bound; four units are allowed.
constexpr double FRACTION_ABS_ERROR = 0x1p-1072;

// Relative bound eta for the fraction of betai(a, b, x), a, b >= 1 whole
// numbers, 0 < x < 1. Nondecreasing in a and in b, so its value at the
// largest arguments of a range bounds the whole range.
// `maxit` is the iteration limit of the evaluation (the rounding of the
// continued fraction grows with the iterations it runs).
double fraction_error_bound(double a, double b, double x, int maxit = MAXIT);

// Relative bound for the tail count_tails computes directly (and so for
// the fractions of accurate_lower_tail and accurate_upper_tail), for every
// count up to 2^31 and every ratio. The worst error measured against exact
// tails (bench/tail_accuracy on the grid of tests/data/tail_reference.inc
// and on random points) is WORST_SEEN; the bound is ten times that. The
// same for all arguments, so nondecreasing in them.
double count_tails_error_bound();

}  // namespace quorvel::detail

#endif
