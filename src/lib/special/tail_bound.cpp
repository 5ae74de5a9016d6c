#include "lib/special/tail_bound.h"

#include <cmath>

#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

double fraction_error_bound(double a, double b, double x, int maxit) {
    const double u = 0x1p-53;  // unit roundoff of double precision
    // ln Gamma of a whole number is ln of a factorial: nondecreasing.
    const double lngammas =
        std::fabs(gammln(a + b)) + std::fabs(gammln(a)) + std::fabs(gammln(b));
    const double logs = a * std::fabs(std::log(x)) + b * std::fabs(std::log1p(-x));
    // Lanczos: below 2.2e-10 in each of the three ln Gamma values (measured
    // over all whole numbers up to 2^31), taken with a factor of three.
    const double lanczos = 2e-9;
    return lanczos + 8 * u * (lngammas + logs + a + b + 4.0 * maxit);
}

double count_tails_error_bound() {
    // The worst relative error of a directly computed tail seen against
    // exact tails, rounded up (bench/tail_accuracy, "direct" column).
    constexpr double WORST_SEEN = 1e-13;
    return 10 * WORST_SEEN;
}

}  // namespace quorvel::detail
