/*
 * Defines the table from which exp_pair takes its e^(j / 64) factor.
 */
#include "lib/special/exp_pair.h"

namespace quorvel::detail {

// |r.hi| <= 0.36 gives at most 23.04, rounded to 23, so index j + 23 stays in 0 .. 46.
const double_pair exp_sixty_fourths[47] = {
#include "lib/special/exp_table.inc"
};

}  // namespace quorvel::detail
