// The fatal entries of the special functions, as the quorvel program calls
// them: on a failure they write the message and end the process with
// status 1. Only the program links them; the library reports statuses.
#include <cstdio>
#include <cstdlib>

#include "lib/special/incomplete_beta.h"

namespace quorvel::detail {

void beta_fail(quorvel::status s) {
    const char *msg = s == status::bad_ratio
                          ? "Bad x in routine betai"
                          : "a or b too big, or MAXIT too small in betacf";
    std::fputs(msg, stderr);
    std::exit(1);
}

double betacf(double a, double b, double x) {
    double f;
    int iterations;
    const status s = betacf_eval(a, b, x, &f, &iterations);
    if (s != status::ok) beta_fail(s);
    return f;
}

double betai(double a, double b, double x) {
    const beta_result r = betai_eval(a, b, x);
    if (r.status != status::ok) beta_fail(r.status);
    return r.value;
}

}  // namespace quorvel::detail
