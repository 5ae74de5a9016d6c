// Where can a tail call of the interval scan fail to converge?
//
// betacf needs the most iterations where betai switches branches, near the
// mean of library 2's count (k about x n2 / n1). For each x and ratio of a
// grid this evaluates both tails at every k within a window of the switch
// (by default +-1 standard deviation of k; the counts fall off quickly
// beyond it) and prints the most iterations found, how many calls failed,
// and the most iterations among the calls the fast scan probes (the nine k
// around each switch). The fast scan runs step by step when the probes need
// more than its limit, so the limit must leave room for the difference
// between the two, and for the scatter of the counts near MAXIT.
// Where the probes need more, the fast scan evaluates every call outwards
// from the switch until 64 k in a row need at most 300 iterations; the
// columns "hump" (its width) and "beyond" (the most iterations further out,
// and how many of those calls failed) show whether that region holds all
// the hard calls.
//
// Usage: convergence_study [window-in-sd] [x ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

int main(int argc, char **argv) {
    const double window = argc > 1 ? std::atof(argv[1]) : 1;
    std::vector<int> xs;
    for (int i = 2; i < argc; i++) xs.push_back(std::atoi(argv[i]));
    if (xs.empty()) xs = {1000, 10000, 50000, 100000, 200000, 300000, 400000};
    const int ratios[][2] = {{1, 1}, {1, 10}, {1, 100}, {1, 1000}, {10, 1}, {1000, 1}};
    std::printf("%8s %8s %12s %10s %8s %8s %8s %8s %8s %8s\n", "x", "n1:n2", "switch k", "calls",
                "probes", "all", "failed", "hump", "beyond", "failed");
    for (int x : xs)
        for (const auto &r : ratios) {
            const double p = library_ratio(r[0], r[1]);
            const double sw = (x + 2) / p - x - 4;
            const double sd = std::sqrt((x + 1.0) * (1 - p)) / p + 1;
            if (sw + window * sd > 2147483647.0) continue;
            const long centre = std::lround(std::max(0.0, sw));
            const long step = std::max(1L, std::lround(sd * window / 200000));
            int probes = 0, all = 0;
            long calls = 0, failed = 0;
            for (long k = std::max(0L, centre - 4); k <= centre + 4; k++) {
                const beta_result L = lower_tail(x, static_cast<int32_t>(k), p);
                const beta_result U = upper_tail(x, static_cast<int32_t>(k), p);
                probes = std::max(probes, std::max(L.iterations, U.iterations));
            }
            long hump_lo = centre, hump_hi = centre;
            for (int side : {-1, 1}) {
                int clear = 0;
                long k = side < 0 ? centre : centre + 1;
                for (; k >= 0 && clear < 64; k += side) {
                    const beta_result L = lower_tail(x, static_cast<int32_t>(k), p);
                    const beta_result U = upper_tail(x, static_cast<int32_t>(k), p);
                    clear = std::max(L.iterations, U.iterations) <= 300 ? clear + 1 : 0;
                }
                (side < 0 ? hump_lo : hump_hi) = k;
            }
            int beyond = 0;
            long failed_beyond = 0;
            for (double kd = std::max(0.0, sw - window * sd); kd <= sw + window * sd; kd += step) {
                const int32_t k = static_cast<int32_t>(kd);
                const beta_result L = lower_tail(x, k, p), U = upper_tail(x, k, p);
                const int it = std::max(L.iterations, U.iterations);
                const int bad = (L.status != status::ok) + (U.status != status::ok);
                all = std::max(all, it);
                failed += bad;
                calls += 2;
                if (k < hump_lo || k > hump_hi) {
                    beyond = std::max(beyond, it);
                    failed_beyond += bad;
                }
            }
            std::printf("%8d %4d:%-4d %12ld %10ld %8d %8d %8ld %8ld %8d %8ld%s\n", x, r[0], r[1],
                        centre, calls, probes, all, failed, hump_hi - hump_lo, beyond,
                        failed_beyond, step > 1 ? "  (sampled)" : "");
            std::fflush(stdout);
        }
}
