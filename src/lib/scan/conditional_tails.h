// The tails of the tests conditional on the sum s = x + y of an item's two
// counts: the binomial test (Poisson counts) and the negative-binomial exact
// test (counts of dispersion D). Both are symmetric in the two libraries:
// swapping them (x with y, size1 with size2) swaps the tails bit for bit,
// for each tail is computed by the same code as its mirror image.
//
//   p_lower = P(y' <= y | s) = P(x' >= x | s),  p_upper = P(y' >= y | s),
//
// binomial: x' | s ~ Binomial(s, p), p = size1 / (size1 + size2), so that
//   p_lower = I_p(x, y + 1) (1 for x = 0) and p_upper = I_(1-p)(y, x + 1)
//   (1 for y = 0), the accurate tails of count_tails.h at x - 1 and y - 1;
// negative binomial: each count gamma-Poisson with gamma shapes in the
//   ratio of the library sizes, a_i = (size_i / sqrt(size1 size2)) / D (a
//   common scale), so that x' | s ~ BetaBinomial(s, a_1, a_2) exactly: at
//   equal sizes a_1 = a_2 = 1 / D, the distribution of edgeR's exact test.
#ifndef QUORVEL_CONDITIONAL_TAILS_H
#define QUORVEL_CONDITIONAL_TAILS_H

#include <quorvel/quorvel.hpp>

#include <cstdint>

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

// One conditional test at one pair of sizes, prepared once for many items.
struct conditional_model {
    test_kind kind;          // binomial or negative_binomial
    split_ratio ratio1;      // p = size1 / (size1 + size2)
    split_ratio ratio2;      // q = size2 / (size2 + size1), formed alike
    double shape1, shape2;   // a_1, a_2 (negative binomial)
};

// kind binomial or negative_binomial, sizes above 0 and finite, dispersion
// above 0 and finite for the negative binomial.
conditional_model make_conditional_model(test_kind kind, double size1, double size2,
                                         double dispersion);

struct conditional_tails_result {
    double lower, upper;          // p_lower, p_upper
    double log_lower, log_upper;  // their logarithms, finite below the double range
    bool ok;                      // false only for counts out of range
};

conditional_tails_result conditional_tails(int64_t x, int64_t y, const conditional_model &m);

// The relative error bound of either tail, for the certified scans: ten
// times the worst error measured against exact tails (tests/data).
double conditional_error_bound(const conditional_model &m);

}  // namespace quorvel::detail

#endif
