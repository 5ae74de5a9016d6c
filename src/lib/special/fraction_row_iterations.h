// betacf's iteration counts for a row of calls whose a or b steps by one:
// the calls (a + i, b, x) or (a, b + i, x), i = 0 .. n - 1, which the
// interval scan's hump check runs over neighbouring counts.
//
// In such a row the denominators of the fraction's terms, (2m + a)(2m + a
// - 1) and (2m + a)(2m + a + 1), are products j (j - 1) of one whole number
// j = 2m + a, shared by every call and every iteration that meet the same
// j. Where the processor has fused multiply-adds, each j's denominator and
// its reciprocal are formed once, and each term's division becomes a
// multiplication by the reciprocal corrected by exact residuals, which
// gives the correctly rounded quotient (fraction_row_iterations.cpp gives
// the proof): the counts are betacf_eval's, with two of each iteration's six
// divisions off the divider.
#ifndef QUORVEL_FRACTION_ROW_ITERATIONS_H
#define QUORVEL_FRACTION_ROW_ITERATIONS_H

#include <cstddef>

#include "lib/special/fraction_iterations.h"

namespace quorvel::detail {

// Which argument steps along the row.
enum class row_step { a, b };

// iterations[i] = the iterations betacf_eval runs for the i-th call of the
// row, or maxit + 1 when it does not converge within maxit (as
// fraction_iterations counts them). a and b are whole numbers.
void fraction_row_iterations(double a, double b, double x, row_step step, size_t n, int maxit,
                             int *iterations);

// The same without the reciprocals (every call through
// fraction_iterations); for the tests and the benchmarks.
void fraction_row_iterations_divided(double a, double b, double x, row_step step, size_t n,
                                     int maxit, int *iterations);

// Whether fraction_row_iterations uses the reciprocals for this row on
// this processor (elsewhere it divides).
bool fraction_row_uses_reciprocals(double a, double b, double x, row_step step, size_t n,
                                   int maxit);

// q[i] = num[i] / den[i] as the reciprocal lanes form it, from den's
// correctly rounded reciprocal; false (and nothing written) where the
// processor has no fused multiply-adds. For the tests.
bool quotients_by_reciprocal(const double *num, const double *den, size_t n, double *q);

}  // namespace quorvel::detail

#endif
