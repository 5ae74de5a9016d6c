// The interval scan, step by step.
#include "interval_scan.h"

#include "tails.h"

namespace {

// Both bounds are -1, even if the scan had already found a lower one.
scan_result failed(beta_status s) { return scan_result{-1, -1, SCAN_BETA_FAILED, s}; }

}  // namespace

scan_result scan_step_by_step(int32_t x, double significance, double p) {
    int32_t lower = -1;
    for (int32_t k = 0;; k++) {
        const beta_result L = lower_tail(x, k, p);
        if (L.status != BETA_OK) return failed(L.status);
        const beta_result U = upper_tail(x, k, p);
        if (U.status != BETA_OK) return failed(U.status);
        // Tested before the upper bound returns, so one k can be both bounds. At significance 0.05
        // the tails are compared with 0.025.
        if (significance / 2.0 > L.value) lower = k;
        if (significance / 2.0 > U.value) return scan_result{lower, k, SCAN_OK, BETA_OK};
        // Leaves before k++ could overflow, which is undefined for a signed integer.
        if (k == INT32_MAX) return scan_result{lower, -1, SCAN_NO_UPPER_BOUND, BETA_OK};
    }
}

scan_result scan_fast(int32_t x, double significance, double p) {
    return scan_step_by_step(x, significance, p);
}

scan_result interval_scan(int32_t x, double significance, double p) {
    // Written as a negation so that NaN also enters here.
    if (!(p >= 0 && p <= 1)) return scan_step_by_step(x, significance, p);
    if (!(significance > 0)) return scan_result{-1, -1, SCAN_BAD_SIGNIFICANCE, BETA_OK};
    // At significance 2, half is 1 and 1 > 1 never holds; at 3, 1.5 > 1 ends the scan at k = 0.
    if (p == 0 && significance <= 2) return scan_result{-1, -1, SCAN_EMPTY_LIBRARY, BETA_OK};
    return scan_fast(x, significance, p);
}
