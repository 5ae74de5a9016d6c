// Measures how far the computed tails lie from exact values, relative to the
// bound fraction_error_bound gives, over random tail calls of the interval
// scan: counts x from 0 to 2^31, library ratios from 1e-9 to 1e9, and counts
// k of library 2 from the far lower tail through the mean (where betacf
// works hardest) to the far upper tail. The exact values come from a long
// double binomial sum (tests/reference_beta.h).
//
// Prints, per decade of the binomial size n = x + k + 1, the number of calls,
// the worst relative error and the worst ratio error / bound; the bound holds
// where every ratio is below 1. Usage: tail_error_study [calls] [seed]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "reference_beta.h"
#include "lib/special/tail_bound.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

int main(int argc, char **argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 200000;
    std::mt19937_64 rng(argc > 2 ? std::atol(argv[2]) : 1);
    std::uniform_real_distribution<double> unit(0, 1);
    struct decade {
        long n = 0;
        double worst_err = 0, worst_ratio = 0;
        int x = 0, k = 0;
        double p = 0;
        char tail = ' ';
    } d[11];
    for (long done = 0; done < calls;) {
        const int x = static_cast<int>(std::pow(10, unit(rng) * 9.33)) - 1;
        const double p = unit(rng) < 0.3 ? 0.5 : 1 / (1 + std::pow(10, unit(rng) * 18 - 9));
        const double mean = (x + 1.0) * (1 - p) / p;
        const double sd = std::sqrt((x + 1.0) * (1 - p)) / p + 1;
        const double spread = unit(rng) < 0.5 ? 3 : 40;
        const double kd = mean + sd * spread * (2 * unit(rng) - 1);
        if (!(kd >= 0 && kd < 2147483647.0)) continue;
        const int k = static_cast<int>(kd);
        for (int upper = 0; upper < 2; upper++) {
            const beta_result r = upper ? upper_tail(x, k, p) : lower_tail(x, k, p);
            if (r.status != status::ok) continue;
            const double a = upper ? k + 1.0 : x + 1.0, b = upper ? x + 1.0 : k + 1.0;
            const double xx = upper ? 1 - p : p;
            const long double want = fraction_reference(a, b, xx, r.complemented);
            if (!(want > 1e-290L)) continue;
            const double err = static_cast<double>(std::fabs(r.fraction / want - 1));
            const double ratio = err / fraction_error_bound(a, b, xx);
            decade &e = d[std::min(10, static_cast<int>(std::log10(a + b)))];
            e.n++;
            done++;
            if (err > e.worst_err) e.worst_err = err;
            if (ratio > e.worst_ratio) {
                e.worst_ratio = ratio;
                e.x = x;
                e.k = k;
                e.p = p;
                e.tail = upper ? 'U' : 'L';
            }
        }
    }
    std::printf("%-10s %8s %12s %12s  %s\n", "n from", "calls", "worst error", "error/bound",
                "worst call");
    for (int i = 0; i < 11; i++) {
        if (!d[i].n) continue;
        std::printf("1e%-8d %8ld %12.3e %12.4f  %c x=%d k=%d p=%.6g\n", i, d[i].n, d[i].worst_err,
                    d[i].worst_ratio, d[i].tail, d[i].x, d[i].k, d[i].p);
    }
}
