// The worst relative error of Boost.Math's ibeta and ibetac (a peer, as a
// black box) by region, on the tables of bench/ratio_accuracy, in units of
// the double's epsilon: P(y' <= y) = ibeta(x + 1, y + 1, p), P(y' >= y) =
// ibetac(x + 1, y, p) (1 for y = 0), with p the double n1 / (n1 + n2), the
// one number such a function takes. Tails below the smallest normal double
// are left out (Boost has no logarithms of them).
//   ratio_accuracy_boost
#include <boost/math/special_functions/beta.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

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

double ulps(double got, double want) {
    if (want == 0) return got == 0 ? 0 : INFINITY;
    return std::fabs(got - want) / std::fabs(want) / DBL_EPSILON;
}

template <size_t N> void by(const char *name, const row (&rows)[N]) {
    std::map<std::string, std::pair<double, double>> w;
    for (const row &r : rows) {
        const double p = static_cast<double>(r.n1) / static_cast<double>(r.n1 + r.n2);
        const double a = static_cast<double>(r.x) + 1, b = static_cast<double>(r.y);
        double lower = NAN, upper = NAN;
        try {
            lower = boost::math::ibeta(a, b + 1, p);
            upper = r.y == 0 ? 1.0 : boost::math::ibetac(a, b, p);
        } catch (...) {
        }
        auto &e = w[r.region];
        if (r.lower >= DBL_MIN) e.first = std::fmax(e.first, std::isnan(lower) ? INFINITY : ulps(lower, r.lower));
        if (r.upper >= DBL_MIN) e.second = std::fmax(e.second, std::isnan(upper) ? INFINITY : ulps(upper, r.upper));
    }
    for (const auto &[k, v] : w) std::printf("%-6s %-16s %12.1f %12.1f\n", name, k.c_str(), v.first, v.second);
}

}  // namespace

int main() {
    std::printf("Boost.Math %d ibeta / ibetac, worst relative error in units of epsilon\n", BOOST_VERSION);
    std::printf("%-6s %-16s %12s %12s\n", "table", "region", "lower", "upper");
    by("tune", kTune);
    by("check", kCheck);
    by("switch", kSwitches);
}
