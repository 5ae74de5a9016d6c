// Worst relative error of the table's tails for deep counts, per decade of
// x, near the centre of the distribution (within 1 standard deviation of
// the mean) and in the tails (3 and 6 standard deviations out), against the
// exact values of tests/data/deep_reference.inc (binomial sums in 40-digit
// arithmetic, tests/tools/deep_reference.py). The last column is the worst
// among the calls that need more than quorvel's 500 iterations: only there
// may the table differ from quorvel's formula (where quorvel converges its
// values are kept byte for byte, errors and all).
//
// Usage: deep_accuracy
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

struct deep_row {
    int32_t x, k, n1, n2;
    double lower, upper;
};
const deep_row kDeepReference[] = {
#include "data/deep_reference.inc"
};

}  // namespace

int main() {
    std::map<int32_t, double> centre, tails, extended;
    for (const deep_row &row : kDeepReference) {
        const double p = library_ratio(row.n1, row.n2);
        const double r = static_cast<double>(row.n2) / row.n1;
        const double z = (row.k - row.x * r) / std::sqrt((row.x + 1.0) * r * (1 + r));
        const beta_result calls[2] = {lower_tail(row.x, row.k, p, MAXIT_EXTENDED),
                                      upper_tail(row.x, row.k - 1, p, MAXIT_EXTENDED)};
        const double got[2] = {calls[0].value, calls[1].value};
        const double exact[2] = {row.lower, row.upper};
        for (int t = 0; t < 2; t++) {
            const double e = std::fabs(got[t] - exact[t]) / exact[t];
            double &worst = std::fabs(z) <= 1.5 ? centre[row.x] : tails[row.x];
            worst = std::max(worst, e);
            if (calls[t].iterations > MAXIT) extended[row.x] = std::max(extended[row.x], e);
        }
    }
    std::printf("%12s %14s %14s %14s\n", "x", "centre", "tails", "> 500 iter.");
    for (const auto &c : centre)
        std::printf("%12d %14.2e %14.2e %14.2e\n", c.first, c.second, tails[c.first],
                    extended[c.first]);
}
