// Nanoseconds per item for both tails of a count, per magnitude of the
// counts, near the centre of the distribution (y within one standard
// deviation of its mean) and away from it (3 to 8 standard deviations),
// on one thread without the table's cache of repeated pairs: the library's
// tails and the formula the quorvel command keeps. Processor time, best of
// five runs of 200,000 items (of the items once for the old formula). Writes the items to
// FILE (x, y, p per line) for bench/tail_benchmark.sh to time R's pbeta on.
//
// Usage: tail_speed [FILE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "lib/scan/tails.h"
#include "lib/special/count_tails.h"

using namespace quorvel::detail;

namespace {

struct item {
    int32_t x, y;
};

// The processor time of this (one-threaded) process, in nanoseconds: on a
// loaded machine the time the items took rather than the time the thread
// waited for a processor.
double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// Best of five runs, each over the items as many times as make `total`.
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

int main(int argc, char **argv) {
    FILE *out = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    const double p = library_ratio(1000000, 999983);
    // Split once with its logarithms, as the table does (compute_tails).
    const quorvel::detail::split_ratio r = quorvel::detail::split_with_logs(p);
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
            const double now = ns_per_item(items, 200000, [&](const item &i) {
                const auto t = quorvel::detail::count_tails(i.x, i.y, r, 1 << 22, false);
                return t.lower + t.upper;
            });
            const double old = e > 7 ? NAN : ns_per_item(items, 0, [&](const item &i) {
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
