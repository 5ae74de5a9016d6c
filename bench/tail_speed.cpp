// Nanoseconds per item for both tails of a count, per magnitude of the
// counts, near the centre of the distribution (y within one standard
// deviation of its mean) and away from it (3 to 8 standard deviations),
// on one thread without the table's cache of repeated pairs: the library's
// tails and the formula the quorvel command keeps. Writes the items to
// FILE (x, y, p per line) for bench/tail_benchmark.sh to time R's pbeta on.
//
// Usage: tail_speed [FILE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "lib/scan/tails.h"
#include "lib/special/count_tails.h"

using namespace quorvel::detail;

namespace {

struct item {
    int32_t x, y;
};

template <class F> double ns_per_item(const std::vector<item> &items, F f) {
    double best = 1e300;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        double sink = 0;
        for (const item &i : items) sink += f(i);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        if (sink == 12345.678) std::puts("");  // keeps the loop
        best = std::min(best, ns / items.size());
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    FILE *out = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    const double p = library_ratio(1000000, 999983);
    const quorvel::detail::split_ratio r = quorvel::detail::split(p);
    std::mt19937_64 rng(7);
    std::printf("%-6s %-7s %10s %12s\n", "counts", "where", "ns/item", "old ns/item");
    for (int e = 1; e <= 9; e++) {
        for (int where = 0; where < 2; where++) {
            const double m = std::pow(10.0, e);
            const size_t n = e <= 4 ? 20000 : e <= 6 ? 4000 : 400;
            std::vector<item> items;
            std::uniform_real_distribution<double> unit(0, 1);
            for (size_t i = 0; i < n; i++) {
                const double x = std::floor(m * (1 + 0.5 * unit(rng)));
                const double mean = (x + 1) * (1 - p) / p, sd = std::sqrt((x + 1) * (1 - p)) / p;
                const double z = where == 0 ? 2 * unit(rng) - 1 : (unit(rng) < 0.5 ? -1 : 1) * (3 + 5 * unit(rng));
                const double y = std::max(0.0, std::floor(mean + z * sd));
                items.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
                if (out) std::fprintf(out, "%d %d %d %d %.17g\n", e, where, items.back().x, items.back().y, p);
            }
            const double now = ns_per_item(items, [&](const item &i) {
                const auto t = quorvel::detail::count_tails(i.x, i.y, r, 1 << 22);
                return t.lower + t.upper;
            });
            const double old = e > 7 ? NAN : ns_per_item(items, [&](const item &i) {
                const double lo = lower_tail(i.x, i.y, p, MAXIT_EXTENDED).value;
                const double up = i.y ? upper_tail(i.x, i.y - 1, p, MAXIT_EXTENDED).value : 1;
                return lo + up;
            });
            std::printf("1e%-4d %-7s %10.0f %12.0f\n", e, where ? "tails" : "centre", now, old);
        }
    }
    if (out) std::fclose(out);
    return 0;
}
