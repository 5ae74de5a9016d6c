// The interval of x under a conditional test: the last y whose p_lower is
// below half the significance, and the last y whose p_upper is not (the
// counts from lower + 1 to upper are not significant), as walking y = 0,
// 1, 2, ... and evaluating every tail would find them.
#ifndef QUORVEL_CONDITIONAL_SCAN_H
#define QUORVEL_CONDITIONAL_SCAN_H

#include <cstdint>

#include "lib/scan/conditional_tails.h"
#include "lib/scan/interval_scan.h"

namespace quorvel::detail {

// In exact arithmetic p_lower(x, y) rises and p_upper(x, y) falls with y
// (a larger sum moves x' up). The computed tails are within the relative
// error bound of conditional_error_bound of the exact ones, so one computed
// value certifies which side of the threshold every computed value beyond
// it lies on; the search bisects on such certificates and walks step by step
// only where none decides. Statuses as interval_scan's: ok, no_upper_bound
// (p_upper not below the threshold for any y up to 2^31 - 1), or a refusal
// of the significance.
scan_result conditional_scan(int32_t x, double significance, const conditional_model &m);

}  // namespace quorvel::detail

#endif
