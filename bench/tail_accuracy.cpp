// Worst relative error of both tails of a count, per decade of max(x, y),
// against exact tails (rows written by tests/tools/tail_reference.py), for
// the library's tails and for the formula the quorvel command keeps (the
// extended continued fraction, where it converges). Only exact values of
// at least 2.2e-308 count for the tails; the log tails count everywhere
// (relative error of the logarithm, absolute where it is 0). "direct" is
// the tail computed directly (P(y' <= y) or P(y' > y)), the one the scans'
// error bound is for.
//
// Usage: tail_accuracy REFERENCE_FILE [worst]   (worst: print the worst row per decade)
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "lib/scan/tails.h"
#include "lib/special/count_tails.h"

using namespace quorvel::detail;

namespace {

struct row {
    long long x, y, n1, n2;
    double lower, upper, log_lower, log_upper, above;
};

double rel(double got, double want) {
    if (want == 0) return got == 0 ? 0 : INFINITY;
    return std::fabs(got - want) / std::fabs(want);
}

struct worst {
    int points = 0;
    double tails = 0, classic = 0, logs = 0, direct = 0;
    std::string where;
};

int decade(long long v) {
    int d = 0;
    while (v >= 10) {
        v /= 10;
        d++;
    }
    return d;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tail_accuracy REFERENCE_FILE [worst]\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "r");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool show = argc > 2;
    std::map<int, worst> by_decade;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        row r;
        char ll[64], lu[64];
        if (std::sscanf(line, " {%lld, %lld, %lld, %lld, %lf, %lf, %63[^,], %63[^,], %lf", &r.x,
                        &r.y, &r.n1, &r.n2, &r.lower, &r.upper, ll, lu, &r.above) != 9)
            continue;
        r.log_lower = std::strstr(ll, "INF") ? -INFINITY : std::strtod(ll, nullptr);
        r.log_upper = std::strstr(lu, "INF") ? -INFINITY : std::strtod(lu, nullptr);
        const double p = library_ratio(r.n1, r.n2);
        const quorvel::detail::count_tails_result t = quorvel::detail::count_tails(
            static_cast<double>(r.x), static_cast<double>(r.y), quorvel::detail::split(p), 1 << 22);
        worst &w = by_decade[decade(std::max(r.x, r.y))];
        w.points++;
        const double got[2] = {t.lower, t.upper};
        const double want[2] = {r.lower, r.upper};
        const double got_log[2] = {t.log_lower, t.log_upper};
        const double want_log[2] = {r.log_lower, r.log_upper};
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        const beta_result old_l = lower_tail(x, y, p, MAXIT_EXTENDED);
        const double old[2] = {old_l.value,
                               y == 0 ? 1.0 : upper_tail(x, y - 1, p, MAXIT_EXTENDED).value};
        // The directly computed tail, which the scans' error bound covers.
        const double want_direct = t.above_direct ? r.above : r.lower;
        if (want_direct >= DBL_MIN) w.direct = std::max(w.direct, rel(t.direct, want_direct));
        for (int k = 0; k < 2; k++) {
            if (want[k] >= DBL_MIN) {
                const double e = rel(got[k], want[k]);
                if (e > w.tails) {
                    w.tails = e;
                    char buf[200];
                    std::snprintf(buf, sizeof buf, "x=%lld y=%lld n1=%lld n2=%lld %s got %.17g want %.17g",
                                  r.x, r.y, r.n1, r.n2, k ? "upper" : "lower", got[k], want[k]);
                    w.where = buf;
                }
                w.classic = std::max(w.classic, rel(old[k], want[k]));
            }
            const double le = want_log[k] == 0 ? std::fabs(got_log[k]) : rel(got_log[k], want_log[k]);
            if (show && le > 4e-15)
                std::printf("  log %s x=%lld y=%lld n1=%lld n2=%lld got %.17g want %.17g\n",
                            k ? "upper" : "lower", r.x, r.y, r.n1, r.n2, got_log[k], want_log[k]);
            w.logs = std::max(w.logs, le);
        }
    }
    std::printf("%-8s %7s %12s %12s %12s %12s\n", "decade", "points", "tails", "direct", "log tails",
                "old tails");
    for (const auto &d : by_decade) {
        char name[16];
        std::snprintf(name, sizeof name, "1e%d", d.first);
        std::printf("%-8s %7d %12.2e %12.2e %12.2e %12.2e\n", d.first ? name : "1-9",
                    d.second.points, d.second.tails, d.second.direct, d.second.logs,
                    d.second.classic);
        if (show) std::printf("    worst: %s\n", d.second.where.c_str());
    }
    return 0;
}
