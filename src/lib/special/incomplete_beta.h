// Regularized incomplete beta function I_x(a, b) in double precision.
//
// betai, betacf and gammln are the entry points the program calls: on
// invalid input or a continued fraction that does not converge they write
// a message to standard error and end the process with status 1.
// The *_eval functions underneath do the same arithmetic but report the
// failure to the caller instead, so that code which must survive it (or
// must know how hard a call was) can use them.
#ifndef QUORVEL_INCOMPLETE_BETA_H
#define QUORVEL_INCOMPLETE_BETA_H

// Most iterations betacf runs before it gives up.
constexpr int MAXIT = 500;

// The limit of the extended evaluation the table tool uses: enough for the
// continued fraction to converge for every a, b up to 2^31 (measured by
// bench/extended_convergence; the README gives the figures).
// Below MAXIT the iterations are the same, so is every value.
constexpr int MAXIT_EXTENDED = 200000;

enum beta_status {
    BETA_OK = 0,
    BETA_BAD_X,           // x outside [0, 1]
    BETA_NO_CONVERGENCE,  // betacf did not stop within MAXIT iterations
};

// One evaluation of betai, with what a caller needs to reason about it.
struct beta_result {
    double value;        // I_x(a, b) as betai returns it
    double fraction;     // (F * betacf) / divisor, the part straight from the
                         // continued fraction: value itself, or 1 - value
    bool complemented;   // value = 1 - fraction (the second branch)
    int iterations;      // iterations betacf ran
    beta_status status;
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
// iterations in *iterations; neither is meaningful unless BETA_OK.
// `maxit` is the iteration limit (MAXIT, or MAXIT_EXTENDED).
beta_status betacf_eval(double a, double b, double x, double *f, int *iterations,
                        int maxit = MAXIT);
beta_result betai_eval(double a, double b, double x, int maxit = MAXIT);

// Writes the message for a failed evaluation and ends the process with
// status 1. The one place where the special functions stop the program.
[[noreturn]] void beta_fail(beta_status status);

#endif
