// The tails' worst relative error by region and by library ratio, in units
// of the double's epsilon, against exact tails at the exact ratio
// (tests/data/ratio_reference_*.inc, tests/tools/ratio_reference.py: the
// tables tune and check of random points by region, switch, both sides
// of each switch between methods and tables, small, counts below 1000 by
// their distance from the mean, and one, x from 1000 to 5000 with y from
// 30 to 200 near the centre):
//   ratio_accuracy            both tables, one line per table and region
//   ratio_accuracy ratios     the same by decade of n1 / n2
//   ratio_accuracy rows E     the rows with an error above E epsilons
// Tails below the smallest normal double count only through their
// logarithms.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <quorvel/quorvel.hpp>

namespace {

struct row {
    int64_t x, y, n1, n2;
    double lower, upper, log_lower, log_upper, above;
    const char *region;
};
const row kTune[] = {
#include "data/ratio_reference_tune.inc"
};
const row kCheck[] = {
#include "data/ratio_reference_check.inc"
};
const row kSwitches[] = {
#include "data/ratio_reference_switches.inc"
};
const row kSmall[] = {
#include "data/ratio_reference_small.inc"
};
const row kOneSmall[] = {
#include "data/ratio_reference_one_small.inc"
};

double ulps(double got, double want) {
    if (want == 0) return got == 0 ? 0 : INFINITY;
    return std::fabs(got - want) / std::fabs(want) / DBL_EPSILON;
}

struct worst {
    double lower = 0, upper = 0, log_lower = 0, log_upper = 0;
    int count = 0;
    double limit = INFINITY;  // rows worse than this are printed
    void add(const row &r) {
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        const quorvel::tails_result t = quorvel::tails(x, y, r.n1, r.n2);
        const quorvel::log_tails_result l = quorvel::log_tails(x, y, r.n1, r.n2);
        if (r.lower >= DBL_MIN) lower = std::fmax(lower, ulps(t.lower, r.lower));
        if (r.upper >= DBL_MIN) upper = std::fmax(upper, ulps(t.upper, r.upper));
        log_lower = std::fmax(log_lower, ulps(l.log_lower, r.log_lower));
        log_upper = std::fmax(log_upper, ulps(l.log_upper, r.log_upper));
        count++;
        const double e[4] = {r.lower >= DBL_MIN ? ulps(t.lower, r.lower) : 0,
                             r.upper >= DBL_MIN ? ulps(t.upper, r.upper) : 0,
                             ulps(l.log_lower, r.log_lower), ulps(l.log_upper, r.log_upper)};
        if (std::fmax(std::fmax(e[0], e[1]), std::fmax(e[2], e[3])) > limit)
            std::printf("%-9s x=%lld y=%lld n1=%lld n2=%lld  %.1f %.1f %.1f %.1f\n", r.region,
                        static_cast<long long>(r.x), static_cast<long long>(r.y),
                        static_cast<long long>(r.n1), static_cast<long long>(r.n2), e[0], e[1], e[2],
                        e[3]);
    }
    void print(const char *table, const std::string &what) const {
        std::printf("%-6s %-10s %4d %10.1f %10.1f %10.1f %10.1f\n", table, what.c_str(), count, lower,
                    upper, log_lower, log_upper);
    }
};

template <size_t N> void by(const char *name, const row (&rows)[N], bool ratios, double limit) {
    std::map<std::string, worst> w;
    for (const row &r : rows) {
        std::string key = r.region;
        if (ratios) {
            const double d = std::floor(std::log10(static_cast<double>(r.n1) / static_cast<double>(r.n2)));
            char text[32];
            std::snprintf(text, sizeof text, "1e%+03d", static_cast<int>(d));
            key = text;
        }
        w[key].limit = limit;
        w[key].add(r);
    }
    for (const auto &[k, v] : w) v.print(name, k);
}

}  // namespace

int main(int argc, char **argv) {
    const bool ratios = argc > 1 && std::strcmp(argv[1], "ratios") == 0;
    const double limit = argc > 2 && std::strcmp(argv[1], "rows") == 0 ? std::atof(argv[2]) : INFINITY;
    std::printf("worst relative error in units of %.3g (epsilon)\n", DBL_EPSILON);
    std::printf("%-6s %-10s %4s %10s %10s %10s %10s\n", "table", ratios ? "n1/n2" : "region", "rows",
                "lower", "upper", "ln lower", "ln upper");
    by("tune", kTune, ratios, limit);
    by("check", kCheck, ratios, limit);
    by("switch", kSwitches, ratios, limit);
    by("small", kSmall, ratios, limit);
    by("one", kOneSmall, ratios, limit);
}
