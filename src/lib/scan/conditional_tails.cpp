#include "lib/scan/conditional_tails.h"

#include <cmath>

#include "lib/special/beta_binomial.h"
#include "lib/special/count_tails.h"
#include "lib/special/incomplete_beta.h"
#include "lib/special/tail_bound.h"

namespace quorvel::detail {

namespace {

// P(x' >= x | s = x + y) for x' ~ Binomial(s, p): I_p(x, y + 1), the lower
// tail count_tails gives at x - 1 (1 for x = 0). Its mirror image,
// P(y' >= y | s), is the same call with the counts and ratios swapped.
void binomial_upper(int64_t x, int64_t y, const split_ratio &r, double *value, double *log) {
    if (x == 0) {
        *value = 1;
        *log = 0;
        return;
    }
    const count_tails_result t = count_tails(static_cast<double>(x - 1), static_cast<double>(y), r,
                                             MAXIT_EXTENDED, tail_logs::both);
    *value = t.lower;
    *log = t.log_lower;
}

}  // namespace

conditional_model make_conditional_model(test_kind kind, double size1, double size2,
                                         double dispersion) {
    conditional_model m{};
    m.kind = kind;
    m.ratio1 = split_with_logs(size1 / (size1 + size2));
    m.ratio2 = split_with_logs(size2 / (size2 + size1));
    if (kind == test_kind::negative_binomial) {
        const double mean_size = std::sqrt(size1 * size2);
        m.shape1 = (size1 / mean_size) / dispersion;
        m.shape2 = (size2 / mean_size) / dispersion;
    }
    return m;
}

conditional_tails_result conditional_tails(int64_t x, int64_t y, const conditional_model &m) {
    conditional_tails_result r{};
    if (x < 0 || y < 0) return r;
    r.ok = true;
    if (m.kind == test_kind::binomial) {
        binomial_upper(x, y, m.ratio1, &r.lower, &r.log_lower);
        binomial_upper(y, x, m.ratio2, &r.upper, &r.log_upper);
        return r;
    }
    // P(x' >= x | s) and P(x' <= x | s) for x' ~ BetaBinomial(s, a_1, a_2).
    const beta_binomial_tails_result t = beta_binomial_tails(x, x + y, m.shape1, m.shape2);
    r.ok = t.ok;
    r.lower = t.upper;
    r.upper = t.lower;
    r.log_lower = t.log_upper;
    r.log_upper = t.log_lower;
    return r;
}

double conditional_error_bound(const conditional_model &m) {
    // The beta-binomial tails: worst measured 1.3e-13 (tests/beta_binomial_test).
    constexpr double BETA_BINOMIAL_WORST_SEEN = 1.3e-13;
    return m.kind == test_kind::binomial ? 2 * count_tails_error_bound()
                                         : 10 * BETA_BINOMIAL_WORST_SEEN;
}

}  // namespace quorvel::detail
