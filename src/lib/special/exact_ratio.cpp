// Both shares of a pair of library sizes as pairs of doubles: each is a
// quotient of pairs, whose remainder is formed exactly (Dekker's product).
#include "lib/special/exact_ratio.h"

namespace quorvel::detail {

namespace {

// v >= 0 exactly as a pair: its high and low 32 bits are doubles exactly,
// and their sum rounded is static_cast<double>(v).
double_pair whole_pair(int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    return two_sum(static_cast<double>(u & ~uint64_t{0xffffffff}),
                   static_cast<double>(u & uint64_t{0xffffffff}));
}

split_ratio from_shares(double_pair n1, double_pair n2, double_pair total) {
    split_ratio r;
    const double_pair p = quotient(n1, total);
    r.p = p.hi;
    r.p_lo = p.lo;
    r.q = quotient(n2, total);
    return r;
}

}  // namespace

double_pair quotient(double_pair a, double_pair b) {
    const double hi = a.hi / b.hi;
    // a - hi b: a.hi - hi b.hi is exact (the two are within a few units of
    // each other), and so is the product's rounding error.
    const double_pair back = two_product(hi, b.hi);
    const double rest = (((a.hi - back.hi) - back.lo) + a.lo) - hi * b.lo;
    return {hi, rest / b.hi};
}

split_ratio library_split(int64_t n1, int64_t n2) {
    return from_shares(whole_pair(n1), whole_pair(n2), whole_pair(n1 + n2));
}

split_ratio library_split(double size1, double size2) {
    // Dekker's product overflows above 2^996: sizes that large are scaled
    // by a power of two first, which changes no quotient (a share it would
    // make subnormal is below 2^-422, and its quotient underflows to 0
    // either way).
    if (size1 + size2 > 0x1p900) {
        size1 *= 0x1p-600;
        size2 *= 0x1p-600;
    }
    return from_shares(double_pair{size1, 0}, double_pair{size2, 0}, two_sum(size1, size2));
}

}  // namespace quorvel::detail
