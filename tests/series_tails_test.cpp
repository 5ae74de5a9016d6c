// The tails of small counts, summed term by term as pairs (the point
// probability and each term to twice the working precision, each tail
// rounded once), against exact sums (tests/tools/series_reference.py,
// 240 bits): each tail's worst error where the sum gives it, in units of
// 2^-53, held near the level measured. A term left out at the end, a
// rounding of a ratio or of the exponential's pair, or a side of the sum
// chosen wrongly leaves several units.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/scan/tails.h"

namespace {

using namespace quorvel::detail;

struct reference_row {
    int64_t x, y, n1, n2;
    double lower, upper, log_lower, log_upper, above;
};
const reference_row kSeriesReference[] = {
#include "data/series_reference.inc"
};

double units(double got, double want) { return std::fabs(got - want) / want / 0x1p-53; }

// Within 2.9 standard deviations of the mean and a spread of at most 30
// counts every tail is summed: the region is held whatever the method,
// so that a fault that sends its rows to another method shows too. The
// rows summed elsewhere (further out) are held with them.
TEST(SeriesTails, SmallCountsWithinTheirMeasuredError) {
    double worst[4] = {0, 0, 0, 0};
    std::string where[4];
    int held = 0;
    for (const reference_row &r : kSeriesReference) {
        const double p = library_ratio(r.n1, r.n2), q = 1 - p;
        const double mean = static_cast<double>(r.x + 1) * q / p, sd = std::sqrt(static_cast<double>(r.x + 1) * q) / p;
        const count_tails_result t = count_tails(static_cast<double>(r.x), static_cast<double>(r.y), split(p), 1 << 20);
        ASSERT_TRUE(t.converged);
        const bool region = std::fabs(static_cast<double>(r.y) - mean) <= 2.9 * sd && sd <= 30;
        if (!region && t.method != tail_method::series) continue;
        held++;
        const double got[4] = {t.lower, t.upper, t.above, t.log_lower};
        const double want[4] = {r.lower, r.upper, r.above, r.log_lower};
        for (int i = 0; i < 4; i++) {
            if (!(want[i] >= DBL_MIN) && i < 3) continue;
            const double e = i < 3 ? units(got[i], want[i])
                                   : std::fabs(got[i] - want[i]) / std::fmax(1, std::fabs(want[i])) / 0x1p-53;
            if (e > worst[i])
                worst[i] = e, where[i] = std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                                         std::to_string(r.n1) + ":" + std::to_string(r.n2);
        }
    }
    // Measured (units of 2^-53; the reference's own rounding, half a unit,
    // included), held at 1.3 times.
    const char *names[4] = {"P(y' <= y)", "P(y' >= y)", "P(y' > y)", "ln P(y' <= y)"};
    const double measured[4] = {2.0, 2.13, 2.75, 1.98};
    for (int i = 0; i < 4; i++) {
        std::printf("%-14s worst %.3g units (x y n1:n2 = %s)\n", names[i], worst[i], where[i].c_str());
        EXPECT_LT(worst[i], 1.3 * measured[i]) << names[i] << " at " << where[i];
    }
    std::printf("%d of %zu rows held\n", held, sizeof kSeriesReference / sizeof kSeriesReference[0]);
    EXPECT_GT(held, 2000);
}

}  // namespace
