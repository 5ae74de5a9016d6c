// Prints the result of the step-by-step interval scan (the definition) and
// of the fast scan for one input, with the time each took. Used to produce
// the expected results of the hard cases in tests/interval_scan_test.cpp,
// which the step-by-step scan needs seconds to hours for.
//
// Usage: interval_reference x significance n1 n2 [fast] [extended | accurate]
//   with "fast", only the fast scan runs; with "extended", both scan the
//   tails with the extended iteration limit; with "accurate", the tails the
//   library computes by default (tails.h).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

template <class Scan> void report(const char *name, Scan scan) {
    const auto t0 = std::chrono::steady_clock::now();
    const scan_result r = scan();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-12s lower %d upper %d status %d  (%.6f s)\n", name, r.lower, r.upper,
                static_cast<int>(r.status), s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: interval_reference x significance n1 n2 [fast] [extended | accurate]\n");
        return 2;
    }
    const int32_t x = std::atoi(argv[1]);
    const double sig = std::atof(argv[2]);
    const double p = library_ratio(std::atoi(argv[3]), std::atoi(argv[4]));
    bool fast_only = false, extended = false, accurate = false;
    for (int i = 5; i < argc; i++) {
        fast_only = fast_only || std::strcmp(argv[i], "fast") == 0;
        extended = extended || std::strcmp(argv[i], "extended") == 0;
        accurate = accurate || std::strcmp(argv[i], "accurate") == 0;
    }
    const tail_model &tails = accurate ? accurate_scan_tails : extended ? extended_tails : betai_tails;
    std::printf("x=%d sig=%s n1=%s n2=%s%s\n", x, argv[2], argv[3], argv[4],
                accurate ? " (accurate)" : extended ? " (extended)" : "");
    report("fast", [&] { return scan_fast(x, sig, p, tails); });
    if (!fast_only) report("step-by-step", [&] { return scan_step_by_step(x, sig, p, tails); });
}
