// How many iterations the continued fraction needs without the classic
// limit, for counts up to 2^31.
//
// For x on a grid up to 2147483646 and several library ratios, both tails
// are evaluated at k spread over +-3 standard deviations around the branch
// switch of betai (k about x n2 / n1, where betacf works hardest), with the
// extended limit MAXIT_EXTENDED. Prints the most iterations and the number
// of calls that still failed.
//
// Usage: extended_convergence [points-per-window]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

int main(int argc, char **argv) {
    const int points = argc > 1 ? std::atoi(argv[1]) : 61;
    const double xs[] = {1e5, 3e5, 1e6, 3e6, 1e7, 3e7, 1e8, 3e8, 1e9, 2147483646};
    // n1:n2; 0:0 stands for the sizes that put the switch near k = 2e9
    const int ratios[][2] = {{1, 1}, {1, 2}, {3, 7}, {1, 10}, {10, 1}, {1, 1000}, {1000, 1}, {0, 0}};
    std::printf("%12s %10s %8s %10s %8s\n", "x", "n1:n2", "calls", "most", "failed");
    int most_all = 0;
    long failed_all = 0;
    for (double xd : xs)
        for (const auto &r : ratios) {
            const int32_t x = static_cast<int32_t>(xd);
            const double p = r[0] ? library_ratio(r[0], r[1]) : xd / (xd + 2e9);
            const double sw = (xd + 2) / p - xd - 4;
            const double sd = std::sqrt((x + 1.0) * (1 - p)) / p + 1;
            int most = 0;
            long calls = 0, failed = 0;
            for (int i = 0; i < points; i++) {
                const double kd = sw + (6.0 * i / (points - 1) - 3) * sd;
                if (kd < 0 || kd > 2147483647.0) continue;
                const int32_t k = static_cast<int32_t>(kd);
                for (const beta_result &b : {lower_tail(x, k, p, MAXIT_EXTENDED),
                                             upper_tail(x, k, p, MAXIT_EXTENDED)}) {
                    calls++;
                    most = std::max(most, b.iterations);
                    failed += b.status != status::ok;
                }
            }
            if (calls == 0) continue;
            most_all = std::max(most_all, most);
            failed_all += failed;
            std::printf("%12d %4d:%-5d %8ld %10d %8ld\n", x, r[0], r[1], calls, most, failed);
            std::fflush(stdout);
        }
    std::printf("most iterations %d, failed calls %ld (limit %d)\n", most_all, failed_all,
                MAXIT_EXTENDED);
}
