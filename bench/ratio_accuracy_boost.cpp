// The worst relative error of Boost.Math's ibeta and ibetac (a peer, as a
// black box) by region, on the tables of bench/ratio_accuracy, in units of
// the double's epsilon: P(y' <= y) = ibeta(x + 1, y + 1, p), P(y' >= y) =
// ibetac(x + 1, y, p) (1 for y = 0), with p the double n1 / (n1 + n2), the
// one number such a function takes. Two comparisons:
//   at fl(p)   against exact tails at that double p, taken as exact
//              (tests/data/ratio_reference_*_double.inc): the function's
//              own accuracy, beside this library's tails at the same
//              double p (count_tails at split(p));
//   at exact   against exact tails at the exact ratio: the error a user
//              of it sees (this library's at the exact ratio is
//              bench/ratio_accuracy).
// Tails below the smallest normal double are left out (Boost has no
// logarithms of them).
//   ratio_accuracy_boost
#include <boost/math/special_functions/beta.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "lib/special/count_tails.h"
#include "lib/special/incomplete_beta.h"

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
const row kTuneDouble[] = {
#include "data/ratio_reference_tune_double.inc"
};
const row kCheckDouble[] = {
#include "data/ratio_reference_check_double.inc"
};
const row kSwitchesDouble[] = {
#include "data/ratio_reference_switches_double.inc"
};
const row kSmallDouble[] = {
#include "data/ratio_reference_small_double.inc"
};

double ulps(double got, double want) {
    if (want < DBL_MIN) return 0;
    if (std::isnan(got)) return INFINITY;
    return std::fabs(got - want) / std::fabs(want) / DBL_EPSILON;
}

template <size_t N> void by(const char *name, const row (&rows)[N], const row (&at_double)[N]) {
    // boost lower, upper at fl(p); quorvel lower, upper at fl(p); boost at exact.
    std::map<std::string, double[6]> w;
    for (size_t i = 0; i < N; i++) {
        const row &r = rows[i], &d = at_double[i];
        const double p = static_cast<double>(r.n1) / static_cast<double>(r.n1 + r.n2);
        const double a = static_cast<double>(r.x) + 1, b = static_cast<double>(r.y);
        double lower = NAN, upper = NAN;
        try {
            lower = boost::math::ibeta(a, b + 1, p);
            upper = r.y == 0 ? 1.0 : boost::math::ibetac(a, b, p);
        } catch (...) {
        }
        const quorvel::detail::count_tails_result t = quorvel::detail::count_tails(
            static_cast<double>(r.x), b, quorvel::detail::split(p), quorvel::detail::MAXIT_EXTENDED, false);
        double *e = w[r.region];
        const double now[6] = {ulps(lower, d.lower), ulps(upper, d.upper), ulps(t.lower, d.lower),
                               ulps(t.upper, d.upper), ulps(lower, r.lower), ulps(upper, r.upper)};
        for (int k = 0; k < 6; k++) e[k] = std::fmax(e[k], now[k]);
    }
    for (const auto &[k, v] : w)
        std::printf("%-6s %-16s %11.1f %11.1f %11.1f %11.1f %13.1f %13.1f\n", name, k.c_str(), v[0], v[1], v[2], v[3],
                    v[4], v[5]);
}

}  // namespace

int main() {
    std::printf("Boost.Math %d ibeta / ibetac, worst relative error in units of epsilon\n", BOOST_VERSION);
    std::printf("%-6s %-16s %11s %11s %11s %11s %13s %13s\n", "", "", "Boost", "at fl(p)", "quorvel", "at fl(p)",
                "Boost", "at exact");
    std::printf("%-6s %-16s %11s %11s %11s %11s %13s %13s\n", "table", "region", "lower", "upper", "lower", "upper",
                "lower", "upper");
    by("tune", kTune, kTuneDouble);
    by("check", kCheck, kCheckDouble);
    by("switch", kSwitches, kSwitchesDouble);
    by("small", kSmall, kSmallDouble);
}
