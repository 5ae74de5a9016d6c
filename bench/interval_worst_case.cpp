// Searches for the slowest single intervals: counts x whose scan reaches
// counts near 2^31 (library 2 much larger than library 1), where betacf
// needs hundreds of iterations over a wide hump and quorvel's scan must
// know that each of those calls converges. Random inputs first, then a
// local search around the slowest; for quorvel's tails (classic, as the
// program and quorvel-table -classic scan) and for the library's default
// tails (quorvel-table, interval()). Prints the worst time found per rule
// and the input; the goal is about a second on one core.
//
// Usage: interval_worst_case [random-inputs] [refinements] [seed]
//                            [x-min x-max mean-min mean-max]
// The last four narrow the random inputs to counts x and mean counts
// x n2 / n1 in those ranges (the slowest humps lie just below the counts
// where some call fails to converge).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

struct input {
    int32_t x, n1, n2;
    double sig;
};

double seconds_for(const input &in, const tail_model &tails, scan_result *r) {
    const auto t0 = std::chrono::steady_clock::now();
    *r = interval_scan(in.x, in.sig, library_ratio(in.n1, in.n2), tails);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The ranges of x and of the mean count x n2 / n1 that inputs are drawn
// from (log-uniformly): by default x from 10^3 to 10^6.5 and the mean from
// 2^28 to 2^31.5.
double x_min = 1e3, x_max = std::pow(10, 6.5), mean_min = std::pow(2, 28),
       mean_max = std::pow(2, 31.5);

// Library 2 the largest size, library 1 such that the mean count lies in
// its range.
input random_input(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    input in;
    in.x = static_cast<int32_t>(x_min * std::pow(x_max / x_min, unit(rng)));
    in.n2 = INT32_MAX - static_cast<int32_t>(unit(rng) * 1000);
    const double mean = mean_min * std::pow(mean_max / mean_min, unit(rng));
    in.n1 = static_cast<int32_t>(std::fmax(1, std::fmin(INT32_MAX, in.x * (in.n2 / mean))));
    const double sigs[] = {0.05, 0.01, 1e-6, 0.5, 1e-30};
    in.sig = sigs[static_cast<int>(unit(rng) * 5)];
    return in;
}

void search(const char *name, const tail_model &tails, long inputs, long refinements,
            unsigned seed) {
    std::mt19937_64 rng(seed);
    input worst{};
    scan_result worst_r{};
    double worst_s = -1, total = 0;
    for (long i = 0; i < inputs; i++) {
        const input in = random_input(rng);
        scan_result r;
        const double s = seconds_for(in, tails, &r);
        total += s;
        if (s > worst_s) worst_s = s, worst = in, worst_r = r;
    }
    // Local search: nudge x and n1 around the slowest so far.
    std::normal_distribution<double> step(0, 1);
    for (long i = 0; i < refinements; i++) {
        input in = worst;
        in.x = static_cast<int32_t>(std::fmax(0, in.x * (1 + 0.05 * step(rng))));
        in.n1 = static_cast<int32_t>(std::fmax(1, std::fmin(INT32_MAX, in.n1 * (1 + 0.05 * step(rng)))));
        scan_result r;
        const double s = seconds_for(in, tails, &r);
        total += s;
        if (s > worst_s) worst_s = s, worst = in, worst_r = r;
    }
    std::printf("%-8s %ld random + %ld local inputs, mean %.3f s; worst %.3f s: "
                "-xvalue %d -sig %g -diff %d %d -> %d %d (status %d)\n",
                name, inputs, refinements, total / (inputs + refinements), worst_s, worst.x,
                worst.sig, worst.n1, worst.n2, worst_r.lower, worst_r.upper,
                static_cast<int>(worst_r.status));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 200;
    const long refinements = argc > 2 ? std::atol(argv[2]) : 40;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 29;
    if (argc > 7) {
        x_min = std::atof(argv[4]), x_max = std::atof(argv[5]);
        mean_min = std::atof(argv[6]), mean_max = std::atof(argv[7]);
    }
    // The two reported inputs, timed alone.
    const input reported[] = {{153798, 211513, INT32_MAX, 0.05}, {160921, 172163, INT32_MAX, 0.05}};
    for (const input &in : reported) {
        scan_result r;
        const double s = seconds_for(in, betai_tails, &r);
        std::printf("classic  -xvalue %d -sig 0.05 -diff %d %d: %.3f s (status %d)\n", in.x, in.n1,
                    in.n2, s, static_cast<int>(r.status));
    }
    search("classic", betai_tails, inputs, refinements, seed);
    search("default", accurate_scan_tails, inputs, refinements, seed);
}
