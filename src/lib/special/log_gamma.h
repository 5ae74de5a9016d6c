// ln |Gamma(x)| for the estimates that run on several threads: glibc's
// lgamma writes the sign to the global signgam, which two threads would
// race on; lgamma_r returns it instead (the same values).
#ifndef QUORVEL_LOG_GAMMA_H
#define QUORVEL_LOG_GAMMA_H

#include <math.h>

namespace quorvel::detail {

inline double log_gamma(double x) {
    int sign;
    return ::lgamma_r(x, &sign);
}

}  // namespace quorvel::detail

#endif
