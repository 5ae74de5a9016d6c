// The public face of tables in pieces: the pair tables, the weighted
// q-values, the sizes and the statistics of the pairs, each checking its
// arguments before the stats layer computes.
#include <quorvel/quorvel.hpp>

#include <cmath>
#include <limits>
#include <new>
#include <system_error>

#include "lib/api/exception_status.h"
#include "lib/stats/normalisation.h"
#include "lib/stats/pair_stats.h"
#include "lib/stats/qvalue.h"
#include "lib/stats/table_stats.h"

namespace quorvel {

namespace {

using namespace detail;

// n1 and n2 of the pairs' table (given or its column totals), checked, and
// the options checked: as compute_table checks them, in its order.
status whole_sizes(const pair_table &pairs, const table_options &options, int64_t *n1, int64_t *n2) {
    // Tested first, so a malformed table is reported ahead of any fault in the sizes or options.
    if (!is_pair_table(pairs)) return status::unsorted_pairs;
    *n1 = options.n1;
    *n2 = options.n2;
    // The column totals are used only when both sizes are negative; with just one negative, both
    // go to check_sizes as given.
    if (options.n1 < 0 && options.n2 < 0) {
        const status s = pair_totals(pairs, n1, n2);
        if (s != status::ok) return s;
    }
    const status s = check_sizes(*n1, *n2);
    return s == status::ok ? check_options(options) : s;
}

}  // namespace

status count_pairs(const int32_t *x, const int32_t *y, size_t n, pair_table *pairs) {
    // The whole input is checked before *pairs is touched, so bad_count leaves the caller's table
    // as it was.
    for (size_t i = 0; i < n; i++)
        if (x[i] < 0 || y[i] < 0) return status::bad_count;
    try {
        pairs_of(x, y, n, pairs);
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    }
    return status::ok;
}

status add_pairs(pair_table *pairs, const pair_table &more) {
    if (!is_pair_table(*pairs) || !is_pair_table(more)) return status::unsorted_pairs;
    try {
        // *pairs is both an input and the output here, so a change to merge_pairs has to keep that
        // overlap working.
        return merge_pairs(*pairs, more, pairs);
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    }
}

status bh_qvalues(const double *p, const uint64_t *weight, size_t n, double *q, int threads) {
    if (n > std::numeric_limits<uint32_t>::max()) return status::too_many_records;
    // The total serves only to detect overflow: two weights of 2^63 add up to 2^64, which uint64_t
    // can't hold, and are refused.
    uint64_t total = 0;
    for (size_t i = 0; i < n; i++)
        if (__builtin_add_overflow(total, weight[i], &total)) return status::size_overflow;
    try {
        // Qualified because the public function of this name is visible here too, with the same
        // parameters.
        detail::bh_qvalues(p, weight, n, q, threads < 1 ? 1 : threads);
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

status pair_sizes(const pair_table &pairs, const table_options &options, table_sizes *sizes) {
    status s = whole_sizes(pairs, options, &sizes->n1, &sizes->n2);
    if (s != status::ok) return s;
    const double s1 = static_cast<double>(sizes->n1), s2 = static_cast<double>(sizes->n2);
    // Set before the normalisation is looked at, so they hold the plain totals when a refusal
    // follows.
    sizes->size1 = s1;
    sizes->size2 = s2;
    if (options.norm == normalisation::total) return status::ok;
    // TMM goes through tmm_plan_of, then tmm_add over the items, then tmm_sizes. Its
    // floating-point sums depend on the order of the items, which a table of pairs doesn't give.
    if (options.norm == normalisation::tmm) return status::order_needed;
    double q1, q2;
    try {
        pair_upper_quartiles(pairs, &q1, &q2);
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    }
    // Each quartile becomes a factor relative to its own total (20 over 1000 is 0.02), so a zero
    // would give a useless size; the negated form also refuses NaN.
    if (!(q1 > 0 && q2 > 0)) return status::zero_upper_quartile;
    scaled_sizes(s1, s2, q1 / s1, q2 / s2, &sizes->size1, &sizes->size2);
    return status::ok;
}

status tmm_plan_of(const pair_table &pairs, const table_options &options, tmm_plan *plan) {
    const status s = whole_sizes(pairs, options, &plan->n1, &plan->n2);
    if (s != status::ok) return s;
    try {
        plan_tmm(pairs, plan);
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    }
    return status::ok;
}

// May be called block after block with the same sums: it carries on from the values in *sums, so
// blocks given in item order make the same additions as one call over all items.
void tmm_add(const tmm_plan &plan, const int32_t *x, const int32_t *y, size_t n, tmm_sums *sums) {
    if (!plan.scaled) return;
    const double s1 = static_cast<double>(plan.n1), s2 = static_cast<double>(plan.n2);
    // observe_2 swaps the roles of the two libraries. The counts passed to tmm_term_of below must
    // swap with the sizes.
    const double n_obs = plan.observe_2 ? s2 : s1, n_ref = plan.observe_2 ? s1 : s2;
    const size_t kept = plan.x.size();
    double sum = sums->sum, weights = sums->weights;
    for (size_t i = 0; i < n; i++) {
        // find_pair returns kept for a pair that isn't in the plan, and such items add nothing.
        if (find_pair(plan.x.data(), plan.y.data(), kept, x[i], y[i]) == kept) continue;
        const tmm_term t = plan.observe_2 ? tmm_term_of(y[i], x[i], n_obs, n_ref)
                                          : tmm_term_of(x[i], y[i], n_obs, n_ref);
        // Each term is weighted by 1 / v: m = 0.5 with v = 0.25 adds 2 to sum and 4 to weights.
        sum += t.m / t.v;
        weights += 1 / t.v;
    }
    sums->sum = sum;
    sums->weights = weights;
}

table_sizes tmm_sizes(const tmm_plan &plan, const tmm_sums &sums) {
    table_sizes s;
    s.n1 = plan.n1;
    s.n2 = plan.n2;
    const double s1 = static_cast<double>(plan.n1), s2 = static_cast<double>(plan.n2);
    const double f = plan.scaled ? tmm_factor_of(sums.sum, sums.weights) : 1;
    // Only the observed library gets the factor, the other gets 1; a plan that isn't scaled gives
    // 1 to both.
    scaled_sizes(s1, s2, plan.observe_2 ? 1 : f, plan.observe_2 ? f : 1, &s.size1, &s.size2);
    return s;
}

status compute_pair_table(const pair_table &pairs, const table_options &options,
                          const table_sizes &sizes, table_result *result) {
    // The pairs' rows, then the q-values from the pairs' weights.
    status s = compute_pair_rows(pairs, options, sizes, result);
    if (s != status::ok) return s;
    const size_t n = pairs.x.size();
    try {
        std::vector<uint64_t> weight(n);
        // A pair counts once for each item that has it, so one shared by 40 items weighs 40; pairs
        // left out or with failed tails weigh 0.
        for (size_t i = 0; i < n; i++) weight[i] = correction_weight(result->flags[i], pairs.count[i]);
        result->q_value.assign(n, std::numeric_limits<double>::quiet_NaN());
        s = quorvel::bh_qvalues(result->p_two_sided.data(), weight.data(), n, result->q_value.data(),
                                options.threads);
        if (s != status::ok) return s;
        // compute_pair_rows worked with fdr set to 0, so the calls are made here, once the
        // q-values exist.
        if (options.fdr > 0) fdr_calls(*result, options.fdr, &result->calls);
    } catch (...) {
        return exception_status();
    }
    return status::ok;
}

}  // namespace quorvel
