// The maximum of a function known at points x[0] < ... < x[n-1] (n >= 4),
// through the cubic spline of Forsythe, Malcolm and Moler (1977), whose end
// conditions match the third derivatives of the cubics through the first
// and the last four points (R's splinefun(method = "fmm")): the largest
// tabulated value, or a stationary point of the spline in one of the two
// intervals beside it where that is higher.
#ifndef QUORVEL_SPLINE_MAXIMUM_H
#define QUORVEL_SPLINE_MAXIMUM_H

#include <cstddef>

namespace quorvel::detail {

double spline_maximum(const double *x, const double *y, size_t n);

}  // namespace quorvel::detail

#endif
