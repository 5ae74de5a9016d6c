// Times the interval mode's scan (refusal checks included) over random
// inputs and prints the slowest ones: counts x up to a limit, library sizes
// within a ratio limit, significances from subnormal to above 2 with the
// edges 2, 1 and powers of ten. The goals: with x up to 50,000, under 10 ms
// for ratios within 1:1000 and under 0.2 s for any sizes.
//
// Usage: scan_worst_case [inputs] [max-x] [max-ratio-decades] [seed]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

int main(int argc, char **argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 20000;
    const double max_x = argc > 2 ? std::atof(argv[2]) : 50000;
    const double decades = argc > 3 ? std::atof(argv[3]) : 3;
    std::mt19937_64 rng(argc > 4 ? std::atol(argv[4]) : 7);
    std::uniform_real_distribution<double> unit(0, 1);
    struct slow {
        double seconds = 0;
        int32_t x = 0, n1 = 0, n2 = 0;
        double sig = 0;
        scan_result r{};
    } worst[5];
    double total = 0;
    for (long i = 0; i < inputs; i++) {
        const int32_t x = static_cast<int32_t>(std::pow(max_x + 1, unit(rng))) - 1;
        // sizes up to 2^31 - 1 with a ratio of at most 10^decades either way
        const double big = std::pow(10, unit(rng) * 9.33);
        const double ratio = std::pow(10, (2 * unit(rng) - 1) * decades);
        const double small = std::max(1.0, std::min(big, big / ratio));
        const bool first_small = unit(rng) < 0.5;
        const int32_t n1 = static_cast<int32_t>(first_small ? small : big);
        const int32_t n2 = static_cast<int32_t>(first_small ? big : small);
        const double c = unit(rng);
        double sig;
        if (c < 0.3)
            sig = std::pow(10, -unit(rng) * 320);
        else if (c < 0.45)
            sig = 2 - std::pow(10, -unit(rng) * 17);
        else if (c < 0.55)
            sig = std::pow(10, -static_cast<int>(unit(rng) * 12));
        else if (c < 0.6)
            sig = 1 + 1.5 * unit(rng);
        else
            sig = unit(rng) * 0.3;
        const auto t0 = std::chrono::steady_clock::now();
        const scan_result r = interval_scan(x, sig, library_ratio(n1, n2));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += s;
        for (int j = 0; j < 5; j++)
            if (s > worst[j].seconds) {
                for (int m = 4; m > j; m--) worst[m] = worst[m - 1];
                worst[j] = slow{s, x, n1, n2, sig, r};
                break;
            }
    }
    std::printf("%ld inputs, x <= %.0f, ratios within 1:1e%.3g: mean %.3f ms\n", inputs, max_x,
                decades, total / inputs * 1e3);
    for (const slow &w : worst)
        std::printf("  %9.3f ms  -xvalue %d -sig %.17g -diff %d %d  -> %d %d (status %d)\n",
                    w.seconds * 1e3, w.x, w.sig, w.n1, w.n2, w.r.lower, w.r.upper,
                    static_cast<int>(w.r.status));
}
