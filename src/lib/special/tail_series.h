// The tail of a count summed term by term, as a pair: where the counts are
// small the continued fraction loses up to about sqrt(x + y) units to the
// cancellation in its denominators, while a sum of positive terms, each
// the one before times an exact ratio, loses nothing.
#ifndef QUORVEL_TAIL_SERIES_H
#define QUORVEL_TAIL_SERIES_H

#include "lib/special/binomial_point.h"

namespace quorvel::detail {

struct series_result {
    double_pair sum;   // to about 2^-58 relative where complete
    double_pair term;  // the last term summed
    int terms;         // m, the last term's distance from y
    bool complete;     // false where the sum stopped early: at SERIES_REST
                       // (the rest to come from elsewhere), or at max_terms
    bool rest;         // stopped with the terms left below SERIES_REST of the sum
};

// The terms left where the sum stops early (see tail_series).
constexpr double SERIES_REST = 0x1p-9;

// The tail beyond y on one side as a multiple of g = P(y' = y), the term
// at y left out, for whole x, y >= 0 and p in (0, 1):
//   above: P(y' > y) / g      = sum over m >= 1 of prod over i = 1 .. m of (x + y + i) q / (y + i),
//   below: P(y' <= y - 1) / g = sum over m = 1 .. y of prod over i = 0 .. m - 1 of (y - i) / ((x + y - i) q).
// Each ratio is formed as a pair, each term as a pair from the one before;
// the sum ends where the terms left (falling at least as fast as the
// ratio, which falls with i) are below 2^-58 of it. Where they are below
// SERIES_REST of it with more than about 20 terms to go (the ratio above
// 0.18, and below, more than 20 terms before the end), it stops there (rest): the rest is then the tail beyond y
// + m (above) or y - m (below) times the last term, wanted only to about
// 2^-44 of itself.
series_result tail_series(double x, double y, const split_ratio &r, bool above, int max_terms);

// Which side tail_series is to sum for a count y given x within 3 standard
// deviations of the mean: that of the tail computed directly
// (above_direct) or, within one (where both tails are above about a tenth,
// so that one minus the other loses nothing), whichever is expected to
// take fewer terms; none where that is more than max_terms. Further out
// (where the fraction is fast and loses little) only the tail below, where
// it is direct and expected to take at most 40 terms. The terms are
// expected to fall to SERIES_REST of the sum over sd (sqrt(z^2 + 12.5) -
// |z|) for y z standard deviations from the mean (a normal model; at most
// y below), and above, where their ratio tends to q, over at least 6.24 /
// ln(1 / q) (taken as 6.24 / p, a little more); the sum then takes up to
// 20 more.
enum class series_side : unsigned char { none, below, above };
series_side series_choice(double x, double y, double p, double q, bool above_direct, double max_terms);

}  // namespace quorvel::detail

#endif
