// Regularized incomplete beta function I_x(a, b) in double precision.
//
// gammln and the *_eval functions are the library's: they report a failure
// as a status, so that code which must survive it (or must know how hard a
// call was) can use them. betai and betacf are the quorvel program's entries
// around them (front/quorvel/fatal_beta.cpp, linked only into the program):
// on invalid input or a continued fraction that does not converge they write
// a message to standard error and end the process with status 1.
#ifndef QUORVEL_INCOMPLETE_BETA_H
#define QUORVEL_INCOMPLETE_BETA_H

#include <quorvel/quorvel.hpp>

namespace quorvel::detail {

// Most iterations betacf runs before it gives up.
constexpr int MAXIT = 500;

// The limit of the extended evaluation the table tool uses: enough for the
// continued fraction to converge for every a, b up to 2^31 (measured by
// bench/extended_convergence; the README gives the figures).
// Below MAXIT the iterations are the same, so is every value.
constexpr int MAXIT_EXTENDED = 200000;

// One evaluation of betai, with what a caller needs to reason about it.
struct beta_result {
    double value;        // I_x(a, b) as betai returns it
    double fraction;     // (F * betacf) / divisor, the part straight from the
                         // continued fraction: value itself, or 1 - value
    bool complemented;   // value = 1 - fraction (the second branch)
    int iterations;      // iterations betacf ran
    quorvel::status status;  // ok, bad_ratio (x outside [0, 1]) or no_convergence
};

// True when betai(a, b, x) returns one minus the continued fraction (the
// fraction converges fast only on the far side of the mean).
inline bool betai_complements(double a, double b, double x) {
    return !(x < (a + 1) / ((a + b) + 2));
}

double gammln(double z);
double betacf(double a, double b, double x);
double betai(double a, double b, double x);

// Non-fatal forms. betacf_eval stores the fraction in *f and the number of
// iterations in *iterations; neither is meaningful unless status::ok.
// `maxit` is the iteration limit (MAXIT, or MAXIT_EXTENDED).
status betacf_eval(double a, double b, double x, double *f, int *iterations,
                        int maxit = MAXIT);
beta_result betai_eval(double a, double b, double x, int maxit = MAXIT);

// Writes the message for a failed evaluation and ends the process with
// status 1. The one place where the special functions stop the program.
[[noreturn]] void beta_fail(quorvel::status s);

}  // namespace quorvel::detail

#endif
