// How many iterations betacf runs, for many arguments at once.
//
// Whether a call of betacf converges within its limit depends on rounding
// (it stops only on a factor of exactly 1.0), so the only way to know is to
// run its iterations. One call is a chain of dependent divisions and waits
// on each one; here several calls run side by side in vector lanes, each
// lane performing exactly the operations of betacf_eval in the same order,
// so that each count is the one betacf_eval gives.
#ifndef QUORVEL_FRACTION_ITERATIONS_H
#define QUORVEL_FRACTION_ITERATIONS_H

#include <cstddef>

namespace quorvel::detail {

// The arguments of one betacf call.
struct fraction_args {
    double a, b, x;
};

// iterations[i] = the iterations betacf_eval(args[i].a, args[i].b,
// args[i].x, ..., maxit) runs when it converges, or maxit + 1 when it does
// not converge within maxit.
void fraction_iterations(const fraction_args *args, size_t n, int maxit, int *iterations);

// The same with the portable lanes only (fraction_iterations picks wider
// ones where the processor has them); for the tests.
void fraction_iterations_portable(const fraction_args *args, size_t n, int maxit,
                                  int *iterations);

// The same with the lanes of one instruction set: "portable", "avx" or
// "avx2"; false (and nothing written) where this build or processor has
// none of them. For the tests, which check each set the processor runs.
bool fraction_iterations_in(const char *lanes_name, const fraction_args *args, size_t n,
                            int maxit, int *iterations);

}  // namespace quorvel::detail

#endif
