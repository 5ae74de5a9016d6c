// Nanoseconds per item for both tails of the negative-binomial exact test
// (conditional on s = x + y, equal sizes, dispersion 0.1 and 0.01) beside
// the predictive tails (count_tails at the same ratio) on the same items,
// per magnitude of the counts, near the centre of the conditional
// distribution (within one standard deviation) and in its tails (3 to 8);
// and the predictive tails on items near their own centre or tails (at
// these items the predictive distribution, much narrower, is mostly far
// in a tail, where its tails cost least).
// Processor time, best of five runs, one thread. Figures, not a test.
//
// Usage: nb_tail_speed
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "lib/scan/conditional_tails.h"
#include "lib/special/count_tails.h"

using namespace quorvel::detail;

namespace {

struct item {
    int64_t x, y;
};

double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

template <class F> double ns_per_item(const std::vector<item> &items, size_t total, F f) {
    double best = 1e300;
    const size_t reps = std::max<size_t>(1, total / items.size());
    for (int run = 0; run < 5; run++) {
        const double start = cpu_ns();
        double sink = 0;
        for (size_t r = 0; r < reps; r++)
            for (const item &i : items) sink += f(i);
        const double ns = cpu_ns() - start;
        if (sink == 12345.678) std::puts("");  // keeps the loop
        best = std::min(best, ns / (reps * items.size()));
    }
    return best;
}

}  // namespace

int main() {
    const split_ratio r = split_with_logs(0.5);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::printf("%-10s %-6s %-7s %12s %12s %7s %12s %7s\n", "dispersion", "counts", "where", "NB ns/item",
                "pred same", "ratio", "pred own", "ratio");
    for (double d : {0.1, 0.01}) {
        const conditional_model m = make_conditional_model(quorvel::test_kind::negative_binomial, 1, 1, d);
        for (int e = 1; e <= 9; e++) {
            for (int where = 0; where < 2; where++) {
                const double s = std::pow(10.0, e);
                const double a = 1 / d;
                // The conditional sd of x given s: s/2 sqrt((1 + s/(2a)) / (2a + 1)) ... in full:
                const double sd = std::sqrt(s * (a * a) * (2 * a + s) / ((2 * a) * (2 * a) * (2 * a + 1)));
                std::vector<item> items, own;
                for (int i = 0; i < 2000; i++) {
                    const double z = where == 0 ? 2 * unit(rng) - 1 : (unit(rng) < 0.5 ? -1 : 1) * (3 + 5 * unit(rng));
                    const double total = std::floor(s * (1 + 0.5 * unit(rng)));
                    const double x = std::min(total, std::max(0.0, std::floor(total / 2 + z * sd * std::sqrt(total / s))));
                    items.push_back({static_cast<int64_t>(x), static_cast<int64_t>(total - x)});
                    // The predictive distribution of y given x = total / 2: sd about sqrt(total).
                    const double x2 = std::floor(total / 2);
                    const double y2 = std::max(0.0, std::floor(x2 + 1 + z * std::sqrt(2 * (x2 + 1))));
                    own.push_back({static_cast<int64_t>(x2), static_cast<int64_t>(y2)});
                }
                const double nb = ns_per_item(items, 20000, [&](const item &i) {
                    const conditional_tails_result t = conditional_tails(i.x, i.y, m);
                    return t.lower + t.upper;
                });
                const double pred = ns_per_item(items, 200000, [&](const item &i) {
                    const auto t = count_tails(static_cast<double>(i.x), static_cast<double>(i.y), r, 1 << 22, false);
                    return t.lower + t.upper;
                });
                const double pred_own = ns_per_item(own, 200000, [&](const item &i) {
                    const auto t = count_tails(static_cast<double>(i.x), static_cast<double>(i.y), r, 1 << 22, false);
                    return t.lower + t.upper;
                });
                std::printf("%-10g 1e%-4d %-7s %12.0f %12.0f %7.1f %12.0f %7.1f\n", d, e, where ? "tails" : "centre",
                            nb, pred, nb / pred, pred_own, nb / pred_own);
            }
        }
    }
    return 0;
}
