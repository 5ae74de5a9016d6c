// The tail of a count as a binomial sum, term by term, as a pair:
//   P(y' <= y) = P(Bin(n, p) >= x + 1),  P(y' > y) = P(Bin(n, q) >= y + 1),
// n = x + y + 1. Its terms fall over sqrt(n p q) of them, where those of
// the negative binomial sum (tail_series.h) fall over sqrt((x + 1) q) / p,
// 1 / p times as many: for counts below 1000 at most about 22, so that a
// tail near the centre takes at most about 200 terms to 2^-58 of itself
// and a tail further out fewer, and each tail stops after x + 1 or y + 1.
#ifndef QUORVEL_BINOMIAL_SERIES_H
#define QUORVEL_BINOMIAL_SERIES_H

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

struct binomial_sum {
    double_pair sum;  // S: P(y' > y) / g above, P(y' <= y - 1) / g below, to about 2^-58
    bool complete;    // false where max_terms were summed before the end
};

// The tail beyond y on one side as a multiple of g = P(y' = y), the term
// at y left out (as tail_series gives it), for whole x, y >= 0 and p in
// (0, 1), from the binomial sum B = sum over j of T_j, T_0 = 1,
//   below: T_(j + 1) = T_j (y - j) (p / q) / (x + 2 + j),  S = B n / (x + 1) - 1,
//   above: T_(j + 1) = T_j (x - j) (q / p) / (y + 2 + j),  S = B (q / p) n / (y + 1).
// Each ratio, term and the sum are pairs; the ratios fall with j, so the
// sum ends where the terms left, at most T_j r / (1 - r), are below 2^-58
// of it, or where the terms end.
binomial_sum binomial_series(double x, double y, const split_ratio &r, bool above, int max_terms);

// The side whose binomial sum is expected to end within fewer terms, and
// that many: with sd = sqrt(n p q) and z the start's distance from the
// binomial's mean in sds (positive into the tail), the terms fall to
// 2^-58 of the sum over sd (sqrt(z^2 + 80) - z) of them (a normal model;
// at most x + 1 or y + 1), and the sum takes up to 10 more.
struct binomial_choice {
    bool above;
    double terms;
};
binomial_choice binomial_side(double x, double y, double p, double q);

}  // namespace quorvel::detail

#endif
