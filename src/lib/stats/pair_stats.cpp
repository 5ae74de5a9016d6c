/*
 * Works on a table held as distinct (x, y) pairs in ascending order, each with the number of items
 * that have it, so that the work after the first sort grows with the pairs and not with the items.
 * One 64-bit key orders the pairs for building, checking, merging and searching alike. The
 * quartiles and ranks walk cumulative counts in place of a listed array, and the TMM plan takes
 * its reference from those quartiles before it ranks and trims. The routines that read a table
 * don't check it, so is_pair_table has to hold beforehand.
 */
#include "lib/stats/pair_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "lib/stats/normalisation.h"
#include "lib/stats/table_stats.h"

namespace quorvel::detail {

namespace {

// With x in the high half and y in the low half, comparing keys compares x first and then y. This
// matches numeric order only for counts of 0 or more, since a negative count becomes a large
// unsigned value.
uint64_t pair_key(int32_t x, int32_t y) {
    // The step through uint32_t keeps a negative y from being sign-extended over the half that
    // holds x.
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
}

// The quantile type 7 at 0.75 of a multiset given as ascending values with
// their weights: as upper_quartile() on the values listed one by one.
double weighted_upper_quartile(const std::vector<std::pair<int32_t, uint64_t>> &v) {
    uint64_t m = 0;
    for (const auto &e : v) m += e.second;
    // Needed before m - 1, which would wrap around for an empty multiset.
    if (m == 0) return 0;
    const double at = static_cast<double>(m - 1) * 0.75;
    const double lo_d = std::floor(at);
    const uint64_t lo = static_cast<uint64_t>(lo_d);
    const double h = at - lo_d;
    // The values at ranks lo and lo + 1 (from 0).
    uint64_t before = 0;
    // Stops at the value whose run covers rank lo; no bound on k is needed because lo is below the
    // total weight m. For 1 three times and 5 once, m = 4, at = 2.25 and k stays at 0, giving 0.75
    // * 1 + 0.25 * 5 = 2.
    size_t k = 0;
    while (before + v[k].second <= lo) before += v[k++].second;
    const double below = v[k].first;
    if (h == 0) return below;
    // Rank lo + 1 may still lie in the same run. Otherwise v[k + 1] exists, because h > 0 means lo
    // is not the last rank.
    const double above = lo + 1 < before + v[k].second ? below : static_cast<double>(v[k + 1].first);
    return above == below ? below : (1 - h) * below + h * above;
}

// R's rank() of values listed weight[i] times each, ties taking their
// mean rank: the rank of each of value i's items.
std::vector<double> weighted_mean_ranks(const std::vector<double> &v, const std::vector<uint64_t> &weight) {
    std::vector<size_t> order(v.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    std::vector<double> rank(v.size());
    uint64_t before = 0;  // the items of the values below
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        uint64_t items = weight[order[i]];
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) items += weight[order[++j]];
        // The run spans ranks before + 1 to before + items. Weights 2 and 3 on two different
        // values give ranks (1 + 2) / 2 = 1.5 and (3 + 5) / 2 = 4.
        const double mean = (static_cast<double>(before + 1) + static_cast<double>(before + items)) / 2;
        for (size_t k = i; k <= j; k++) rank[order[k]] = mean;
        before += items;
        i = j + 1;
    }
    return rank;
}

}  // namespace

// Sorting the keys puts equal pairs side by side, and each run becomes one entry: (0,3), (1,2),
// (0,3) give (0,3) with count 2, then (1,2) with count 1.
void pairs_of(const int32_t *x, const int32_t *y, size_t n, pair_table *pairs) {
    std::vector<uint64_t> keys(n);
    for (size_t i = 0; i < n; i++) keys[i] = pair_key(x[i], y[i]);
    std::sort(keys.begin(), keys.end());
    pairs->x.clear();
    pairs->y.clear();
    pairs->count.clear();
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keys[j] == keys[i]) j++;
        pairs->x.push_back(static_cast<int32_t>(keys[i] >> 32));
        pairs->y.push_back(static_cast<int32_t>(keys[i] & 0xffffffffu));
        pairs->count.push_back(j - i);
        i = j;
    }
}

bool is_pair_table(const pair_table &p) {
    const size_t n = p.x.size();
    if (p.y.size() != n || p.count.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        if (p.x[i] < 0 || p.y[i] < 0 || p.count[i] == 0) return false;
        // The strict comparison refuses a repeated pair as well as a misplaced one. Both signs
        // have been checked by now, so key order is numeric order.
        if (i > 0 && !(pair_key(p.x[i - 1], p.y[i - 1]) < pair_key(p.x[i], p.y[i]))) return false;
    }
    return true;
}

status check_pair_request(const pair_table &pairs, const table_options &options, const table_sizes &sizes) {
    if (!is_pair_table(pairs)) return status::unsorted_pairs;
    status s = check_sizes(sizes.n1, sizes.n2);
    if (s == status::ok) s = check_options(options);
    if (s != status::ok) return s;
    // Written as a negation so that a NaN is refused too; the single sum is finite only if both
    // sizes are.
    if (!(sizes.size1 > 0 && sizes.size2 > 0 && std::isfinite(sizes.size1 + sizes.size2)))
        return status::negative_size;
    return status::ok;
}

// A linear merge of two ascending tables, adding the counts of a pair found in both. The result is
// built apart and moved out last, so out may be one of the inputs and is left untouched on
// overflow.
status merge_pairs(const pair_table &a, const pair_table &b, pair_table *out) {
    pair_table m;
    const size_t na = a.x.size(), nb = b.x.size();
    m.x.reserve(na + nb);
    m.y.reserve(na + nb);
    m.count.reserve(na + nb);
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        // An exhausted side takes a key above that of any pair of non-negative counts, so the
        // other side is always chosen; the loop condition rules out both being exhausted.
        const uint64_t ka = i < na ? pair_key(a.x[i], a.y[i]) : UINT64_MAX;
        const uint64_t kb = j < nb ? pair_key(b.x[j], b.y[j]) : UINT64_MAX;
        uint64_t c;
        if (ka == kb) {
            if (__builtin_add_overflow(a.count[i], b.count[j], &c)) return status::size_overflow;
            m.x.push_back(a.x[i]);
            m.y.push_back(a.y[i]);
            i++, j++;
        } else if (ka < kb) {
            c = a.count[i];
            m.x.push_back(a.x[i]);
            m.y.push_back(a.y[i++]);
        } else {
            c = b.count[j];
            m.x.push_back(b.x[j]);
            m.y.push_back(b.y[j++]);
        }
        m.count.push_back(c);
    }
    *out = std::move(m);
    return status::ok;
}

// Sums count * x and count * y unsigned, checking each product and sum; the outputs are written
// only on success.
status pair_totals(const pair_table &p, int64_t *n1, int64_t *n2) {
    uint64_t a = 0, b = 0, t;
    for (size_t i = 0; i < p.x.size(); i++) {
        if (__builtin_mul_overflow(p.count[i], static_cast<uint64_t>(p.x[i]), &t) ||
            __builtin_add_overflow(a, t, &a) ||
            __builtin_mul_overflow(p.count[i], static_cast<uint64_t>(p.y[i]), &t) ||
            __builtin_add_overflow(b, t, &b))
            return status::size_overflow;
    }
    if (a > static_cast<uint64_t>(INT64_MAX) || b > static_cast<uint64_t>(INT64_MAX))
        return status::size_overflow;
    *n1 = static_cast<int64_t>(a);
    *n2 = static_cast<int64_t>(b);
    return status::ok;
}

void pair_upper_quartiles(const pair_table &p, double *q1, double *q2) {
    std::vector<std::pair<int32_t, uint64_t>> xs, ys;
    for (size_t i = 0; i < p.x.size(); i++) {
        if (p.x[i] == 0 && p.y[i] == 0) continue;
        // The table ascends by x, so equal x are adjacent and xs comes out sorted without a sort
        // of its own.
        if (!xs.empty() && xs.back().first == p.x[i])
            xs.back().second += p.count[i];
        else
            xs.emplace_back(p.x[i], p.count[i]);
        ys.emplace_back(p.y[i], p.count[i]);
    }
    // y ascends only within one x, so it has to be sorted here. Equal values may stay as separate
    // entries, as the quartile walk gives the same result for them.
    std::sort(ys.begin(), ys.end());
    *q1 = weighted_upper_quartile(xs);
    *q2 = weighted_upper_quartile(ys);
}

// Reads n1 and n2 from the plan and fills in the rest: the direction, whether to scale at all, and
// the kept pairs.
void plan_tmm(const pair_table &p, tmm_plan *plan) {
    const double s1 = static_cast<double>(plan->n1), s2 = static_cast<double>(plan->n2);
    double q1, q2;
    pair_upper_quartiles(p, &q1, &q2);
    plan->observe_2 = tmm_reference_is_1(q1 / s1, q2 / s2);
    // The library that is not the reference is the observed one, so the columns and the sizes must
    // swap together.
    const std::vector<int32_t> &o = plan->observe_2 ? p.y : p.x, &r = plan->observe_2 ? p.x : p.y;
    const double n_obs = plan->observe_2 ? s2 : s1, n_ref = plan->observe_2 ? s1 : s2;
    std::vector<size_t> which;
    std::vector<double> m, a;
    std::vector<uint64_t> weight;
    uint64_t items = 0;
    double largest = 0;
    for (size_t i = 0; i < p.x.size(); i++) {
        if (o[i] == 0 || r[i] == 0) continue;
        const tmm_term t = tmm_term_of(o[i], r[i], n_obs, n_ref);
        which.push_back(i);
        m.push_back(t.m);
        a.push_back(t.a);
        weight.push_back(p.count[i]);
        items += p.count[i];
        largest = std::max(largest, std::fabs(t.m));
    }
    plan->x.clear();
    plan->y.clear();
    // With no pair counted in both libraries, largest stays 0 and the plan is unscaled with empty
    // lists.
    plan->scaled = !(largest < TMM_FLAT);
    if (!plan->scaled) return;
    // The bounds count items, not pairs, to match the weighted ranks. Of 10 items, M keeps ranks 4
    // to 7; a pair holding the 6 lowest M has rank 3.5 and is trimmed whole.
    const tmm_bounds kept = tmm_bounds_of(static_cast<double>(items));
    const std::vector<double> rank_m = weighted_mean_ranks(m, weight), rank_a = weighted_mean_ranks(a, weight);
    for (size_t k = 0; k < which.size(); k++)
        if (kept.holds(rank_m[k], rank_a[k])) {
            // Kept pairs stay in the table's ascending order, which find_pair requires of the
            // arrays it searches.
            plan->x.push_back(p.x[which[k]]);
            plan->y.push_back(p.y[which[k]]);
        }
}

// Narrows to the first key not below the wanted one, then tests it for equality. Among (0,3),
// (1,2), a search for (1,0) ends at index 1, finds another key and returns 2, that is n.
size_t find_pair(const int32_t *xs, const int32_t *ys, size_t n, int32_t x, int32_t y) {
    const uint64_t key = pair_key(x, y);
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (pair_key(xs[mid], ys[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n && pair_key(xs[lo], ys[lo]) == key ? lo : n;
}

}  // namespace quorvel::detail
