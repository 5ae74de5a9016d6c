// The interval of counts in library 2 that are not significant, given the
// count x in library 1: the lower bound is the last k whose lower tail L(k)
// is below half the significance, the upper bound the first k whose upper
// tail U(k) is.
#ifndef QUORVEL_INTERVAL_SCAN_H
#define QUORVEL_INTERVAL_SCAN_H

#include <cstdint>

#include "incomplete_beta.h"

enum scan_status {
    SCAN_OK = 0,
    SCAN_BETA_FAILED,        // a betai call failed; see beta
    SCAN_NO_UPPER_BOUND,     // U(k) stays at or above the threshold up to INT32_MAX
    SCAN_BAD_SIGNIFICANCE,   // not a number, or 0 or less: no tail is ever below half of it
    SCAN_TINY_SIGNIFICANCE,  // so small that half of it is 0
    SCAN_EMPTY_LIBRARY,      // p = 0 and significance <= 2: U(k) is 1 for every k
};

struct scan_result {
    int32_t lower;  // -1: no lower bound
    int32_t upper;
    scan_status status;
    beta_status beta;  // with SCAN_BETA_FAILED
};

// k = 0, 1, 2, ... step by step, two betai calls a step, until U(k) falls
// below the threshold. This is the definition of the result; it ends with
// SCAN_NO_UPPER_BOUND rather than let k overflow.
scan_result scan_step_by_step(int32_t x, double significance, double p);

// The same result, found by searching for the crossings and stepping only
// where rounding can decide them.
scan_result scan_fast(int32_t x, double significance, double p);

// Why a scan at this significance could never end for a ratio p in [0, 1]
// (SCAN_BAD_SIGNIFICANCE, SCAN_TINY_SIGNIFICANCE, SCAN_EMPTY_LIBRARY), or
// SCAN_OK.
scan_status scan_refusal(double significance, double p);

// What the interval mode runs: a ratio outside [0, 1] (or not a number)
// fails as the first step of the scan would; a scan that could never end
// is refused before it starts; anything else is scanned.
scan_result interval_scan(int32_t x, double significance, double p);

#endif
