// The maximum of a function of one variable on [a, b] by Brent's method
// (Brent 1973, "Algorithms for minimization without derivatives", ch. 5):
// golden-section steps where parabolic interpolation through the three best
// points is not trusted. Stops when the point is within
// 2 (sqrt(eps) |x| + tol / 3) of the maximum's bracket. R's optimize() runs
// the same method with the same stopping rule, so that estimates made
// through it are reproduced to their last digits, not merely to tol.
#ifndef QUORVEL_BRENT_MAXIMUM_H
#define QUORVEL_BRENT_MAXIMUM_H

#include <functional>

namespace quorvel::detail {

double brent_maximum(const std::function<double(double)> &f, double a, double b, double tol);

}  // namespace quorvel::detail

#endif
