#include "lib/stats/table_stats.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "lib/scan/conditional_scan.h"
#include "lib/scan/conditional_tails.h"
#include "lib/scan/interval_scan.h"
#include "lib/special/tail_bound.h"
#include "util/huge_pages.h"
#include "util/pair_cache.h"
#include "util/parallel.h"
#include "lib/stats/qvalue.h"
#include "lib/scan/tails.h"

namespace quorvel::detail {

namespace {

constexpr double NA = std::numeric_limits<double>::quiet_NaN();

// The interval of one distinct x.
struct x_interval {
    int32_t x;
    scan_result r;
};

// What the tails cache keeps of a pair.
struct pair_tails {
    double lower, upper;
    bool ok;
};

// Item i's tails, NA and flagged where they failed.
void put_tails(const pair_tails &c, size_t i, double *lower, double *upper, uint8_t *flags) {
    if (c.ok) {
        lower[i] = c.lower;
        upper[i] = c.upper;
    } else {
        lower[i] = upper[i] = NA;
        flags[i] |= tails_failed;
    }
}

// What the table's cache keeps of a pair: its tails, its two-sided p-value
// and the logarithm of that.
struct pair_stats {
    double lower, upper, two_sided, log10_p;
    bool ok;
};

// The distinct counts of a column in ascending order, and where each count
// is among them. Where the largest count is not far above the number of
// items, a bitmap of the counts gives both (each place in constant time);
// elsewhere a sort, and a binary search for each place.
class distinct_counts {
  public:
    distinct_counts(const int32_t *x, size_t n, int threads) {
        int32_t most = 0;
        for (size_t i = 0; i < n; i++) most = std::max(most, x[i]);
        const size_t words = static_cast<size_t>(most) / 64 + 1;
        if (words > n) {
            values_.assign(x, x + n);
            parallel_sort(values_, threads);
            values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
            return;
        }
        bits_.assign(words, 0);
        for (size_t i = 0; i < n; i++) bits_[x[i] / 64] |= uint64_t{1} << (x[i] % 64);
        before_.resize(words);
        uint32_t count = 0;
        for (size_t w = 0; w < words; w++) {
            before_[w] = count;
            for (uint64_t b = bits_[w]; b != 0; b &= b - 1)
                values_.push_back(static_cast<int32_t>(w * 64 + __builtin_ctzll(b)));
            count += static_cast<uint32_t>(__builtin_popcountll(bits_[w]));
        }
    }
    const std::vector<int32_t> &values() const { return values_; }
    // The place of a count of the column among the values.
    size_t place(int32_t v) const {
        if (bits_.empty())
            return static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), v) -
                                       values_.begin());
        const size_t w = static_cast<size_t>(v) / 64;
        const uint64_t below = bits_[w] & ((uint64_t{1} << (v % 64)) - 1);
        return before_[w] + static_cast<size_t>(__builtin_popcountll(below));
    }

  private:
    std::vector<int32_t> values_;
    std::vector<uint64_t> bits_;   // empty: the values were sorted
    std::vector<uint32_t> before_;  // the values in the words before each word
};

void compute_intervals(const int32_t *x, const int32_t *y, size_t n, const split_ratio &ratio,
                       double significance, iterations rule, int threads, table_result *r,
                       const conditional_model *conditional = nullptr) {
    const double p = ratio.p;
    const distinct_counts distinct(x, n, threads);
    const std::vector<int32_t> &xs = distinct.values();
    std::vector<x_interval> intervals(xs.size());
    // Scans differ widely in cost: hand them out a run of neighbouring x at
    // a time, each scan starting from its neighbour's bounds.
    const tail_model tails = tails_at(rule, ratio);
    const size_t run = 32;
    parallel_each((xs.size() + run - 1) / run, threads, [&](size_t c) {
        const size_t end = std::min(xs.size(), (c + 1) * run);
        for (size_t j = c * run; j < end; j++) {
            if (conditional) {
                intervals[j] = {xs[j], conditional_scan(xs[j], significance, *conditional)};
                continue;
            }
            const bool first = j == c * run;  // the first of a run has no neighbour
            const scan_hint hint = first ? scan_hint{} : scan_hint{xs[j - 1], intervals[j - 1].r};
            intervals[j] = {xs[j], interval_scan(xs[j], significance, p, tails,
                                                 first ? nullptr : &hint)};
        }
    });
    r->lower.resize(n);
    r->upper.resize(n);
    r->calls.resize(n);
    parallel_for(n, threads, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
            const scan_result &s = intervals[distinct.place(x[i])].r;
            if (!has_bounds(s.status)) {
                r->lower[i] = r->upper[i] = -1;
                r->calls[i] = change::na;
                r->flags[i] |= interval_failed;
                continue;
            }
            r->lower[i] = s.lower;
            r->upper[i] = s.upper;
            if (s.status == status::no_upper_bound) r->flags[i] |= upper_bound_missing;
            // x = y = 0 says nothing about either library: no call, as
            // with -fdr (which leaves it out).
            r->calls[i] = x[i] == 0 && y[i] == 0                                ? change::none
                           : s.lower >= 0 && y[i] <= s.lower                    ? change::down
                           : s.status == status::ok && int64_t{y[i]} > int64_t{s.upper} ? change::up
                                                                                   : change::none;
        }
    });
}

}  // namespace

bool item_tails(int32_t x, int32_t y, double p, iterations rule, double *lower, double *upper) {
    return item_tails(x, y, split(p), rule, lower, upper);
}

bool item_tails(int32_t x, int32_t y, const split_ratio &r, iterations rule, double *lower,
                double *upper) {
    const double p = r.p;
    if (rule != iterations::classic) {
        const count_tails_result t = accurate_tails(x, y, r);
        *lower = t.lower;
        *upper = t.upper;
        return t.converged;
    }
    const int maxit = MAXIT;
    const beta_result L = lower_tail(x, y, p, maxit);
    *lower = L.value;
    *upper = 1;  // P(y' >= 0)
    bool ok = L.status == status::ok;
    if (y > 0) {
        const beta_result U = upper_tail(x, y - 1, p, maxit);
        ok = ok && U.status == status::ok;
        *upper = U.value;
    }
    return ok;
}

void compute_tails(const int32_t *x, const int32_t *y, size_t n, const split_ratio &ratio,
                   int threads, iterations rule, double *lower, double *upper, uint8_t *flags) {
    const split_ratio r = with_logs(ratio);
    auto work = [&](int32_t a, int32_t b, pair_tails &c) {
        c.ok = item_tails(a, b, r, rule, &c.lower, &c.upper);
    };
    const small_pairs<pair_tails> small(x, y, n, threads, work);
    worker_caches<pair_tails, 12> caches(threads);
    parallel_chunks(n, threads, [&](size_t worker, size_t b, size_t e) {
        pair_cache<pair_tails, 12> &cache = caches.of(worker);
        for (size_t i = b; i < e; i++) {
            put_tails(pair_value(small, cache, x, y, i, e, work), i, lower, upper, flags);
        }
    });
}

namespace {

// What the per-item cache keeps of a pair: its tails and the sizes they are at.
struct sized_tails {
    int64_t n1 = -1, n2 = -1;
    pair_tails t;
};

// Items [b, e) of mixed sizes: each thread's cache keeps a pair's tails
// with the sizes they are at; a run of equal sizes splits its ratio once.
void tails_of_mixed_sizes(const int32_t *x, const int32_t *y, size_t b, size_t e, const int64_t *n1,
                          const int64_t *n2, int threads, iterations rule, double *lower,
                          double *upper, uint8_t *flags) {
    worker_caches<sized_tails, 12> caches(threads);
    parallel_chunks(e - b, threads, [&](size_t worker, size_t cb, size_t ce) {
        pair_cache<sized_tails, 12> &cache = caches.of(worker);
        int64_t m1 = -1, m2 = -1;
        split_ratio r{};
        for (size_t i = b + cb; i < b + ce; i++) {
            const uint64_t key = pair_key(x[i], y[i]);
            auto &slot = cache.slot(key);
            if (slot.key != key || slot.value.n1 != n1[i] || slot.value.n2 != n2[i]) {
                if (n1[i] != m1 || n2[i] != m2) {
                    // (The logarithms only for a run of more than one item,
                    // which pays for them.)
                    m1 = n1[i];
                    m2 = n2[i];
                    r = library_split(m1, m2);
                    if (i + 1 < b + ce && n1[i + 1] == m1 && n2[i + 1] == m2) r = with_logs(r);
                }
                pair_tails &c = slot.value.t;
                c.ok = item_tails(x[i], y[i], r, rule, &c.lower, &c.upper);
                slot.key = key;
                slot.value.n1 = m1;
                slot.value.n2 = m2;
            }
            put_tails(slot.value.t, i, lower, upper, flags);
        }
    });
}

// A run of at least this many items with the same sizes goes through
// compute_tails, with its table of small pairs; shorter runs through the
// caches of tails_of_mixed_sizes.
constexpr size_t LONG_RUN = 4096;

}  // namespace

void compute_tails_per_item(const int32_t *x, const int32_t *y, size_t n, const int64_t *n1,
                            const int64_t *n2, int threads, iterations rule, double *lower,
                            double *upper, uint8_t *flags) {
    auto run_end = [&](size_t i) {
        size_t j = i + 1;
        while (j < n && n1[j] == n1[i] && n2[j] == n2[i]) j++;
        return j;
    };
    for (size_t i = 0; i < n;) {
        const size_t j = run_end(i);
        if (j - i >= LONG_RUN) {
            compute_tails(x + i, y + i, j - i, library_split(n1[i], n2[i]), threads, rule,
                          lower + i, upper + i, flags + i);
            i = j;
            continue;
        }
        size_t k = j;
        while (k < n) {
            const size_t next = run_end(k);
            if (next - k >= LONG_RUN) break;
            k = next;
        }
        tails_of_mixed_sizes(x, y, i, k, n1, n2, threads, rule, lower, upper, flags);
        i = k;
    }
}

status column_totals(const int32_t *x, const int32_t *y, size_t n, int64_t *n1, int64_t *n2) {
    int64_t a = 0, b = 0;
    for (size_t i = 0; i < n; i++)
        if (__builtin_add_overflow(a, int64_t{x[i]}, &a) ||
            __builtin_add_overflow(b, int64_t{y[i]}, &b))
            return status::size_overflow;
    *n1 = a;
    *n2 = b;
    return status::ok;
}

status check_sizes(int64_t n1, int64_t n2) {
    int64_t total;
    if (n1 < 0 || n2 < 0) return status::negative_size;
    if (__builtin_add_overflow(n1, n2, &total)) return status::size_overflow;
    if (n1 == 0) return status::empty_library_1;
    if (n2 == 0) return status::empty_library_2;
    return status::ok;
}

status check_significance(double significance) {
    if (!(significance > 0 && significance < 1)) return status::bad_significance;
    if (!(significance / 2.0 > 0)) return status::tiny_significance;
    return status::ok;
}

status check_options(const table_options &o) {
    if (o.interval) {
        const status s = check_significance(o.significance);
        if (s != status::ok) return s;
    }
    if (o.fdr != 0 && !(o.fdr > 0 && o.fdr < 1)) return status::bad_fdr;
    if (o.min_count < 0) return status::bad_min_count;
    if (o.size1 != 0 || o.size2 != 0) {
        if (!(o.size1 >= 0 && o.size2 >= 0) || o.n1 < 0 || o.n2 < 0 ||
            o.norm != normalisation::total)
            return status::negative_size;
        if (!(o.size1 + o.size2 <= std::numeric_limits<double>::max())) return status::size_overflow;
        if (o.size1 == 0) return status::empty_library_1;
        if (o.size2 == 0) return status::empty_library_2;
    }
    test_kind kind;
    const status t = check_test(o.test, &kind);
    if (t != status::ok) return t;
    if (kind != test_kind::predictive && o.rule == iterations::classic)
        return status::classic_needs_predictive;
    return status::ok;
}

namespace {

// log2 of a count per size, a zero count as 0.5 (where the plot draws it).
inline double log2_share(int32_t count, double size) {
    return std::log2((count == 0 ? 0.5 : static_cast<double>(count)) / size);
}

}  // namespace

void effect_columns(const int32_t *x, const int32_t *y, size_t n, double size1, double size2,
                    int threads, table_result *r) {
    const double log2_million = std::log2(1e6);
    r->log2_fold_change.resize(n);
    r->log2_mean_cpm.resize(n);
    // Counts repeat: in a large table the shares of the small counts are
    // worked out once (the same numbers, from the same expression).
    constexpr int32_t kShares = 1 << 14;
    std::vector<double> shares1, shares2;
    if (n >= 4 * size_t{kShares}) {
        shares1.resize(kShares);
        shares2.resize(kShares);
        for (int32_t c = 0; c < kShares; c++) {
            shares1[c] = log2_share(c, size1);
            shares2[c] = log2_share(c, size2);
        }
    }
    const int32_t known = static_cast<int32_t>(shares1.size());
    parallel_for(n, threads, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
            const double a = x[i] < known ? shares1[x[i]] : log2_share(x[i], size1);
            const double c = y[i] < known ? shares2[y[i]] : log2_share(y[i], size2);
            r->log2_fold_change[i] = c - a;
            r->log2_mean_cpm[i] = (a + c) / 2 + log2_million;
        }
    });
}

namespace {

// min(1, 2 min(lower, upper)), and exactly 1 where it lies within the
// tails' error bound below 1 (relative `error` in each tail): x = y at
// equal sizes, where the exact value is 1, computes to 1 - 2^-52, and
// log10_p is 0 where p_two_sided is 1, not -1e-16.
double two_sided_p(double lower, double upper, double error) {
    const double p = std::min(1.0, 2.0 * std::min(lower, upper));
    return p >= 1 - 2 * error ? 1.0 : p;
}

// log10 p_two_sided, from the tails' logarithms in t where p_two_sided is
// below the normal range.
double log10_two_sided(double p_two_sided, const count_tails_result &t) {
    if (!(p_two_sided == p_two_sided)) return NA;
    // Where p_two_sided is a normal number its logarithm is as accurate as
    // it is; below that (subnormal or 0) the tails' own logarithms give it:
    // ln p_two_sided = min(0, ln 2 + min(ln p_lower, ln p_upper)).
    if (p_two_sided >= std::numeric_limits<double>::min()) return std::log10(p_two_sided);
    const double ln = std::min(0.0, std::log(2.0) + std::min(t.log_lower, t.log_upper));
    return ln / std::log(10.0);
}

}  // namespace

double log10_two_sided(int32_t x, int32_t y, const split_ratio &r, double p_two_sided) {
    if (!(p_two_sided < std::numeric_limits<double>::min())) return log10_two_sided(p_two_sided, {});
    return log10_two_sided(p_two_sided, accurate_tails(x, y, r, true));
}

void fdr_calls(const table_result &r, double fdr, std::vector<change> *calls) {
    calls->resize(r.q_value.size());
    for (size_t i = 0; i < calls->size(); i++)
        (*calls)[i] = r.flags[i] & tails_failed ? change::na
                      : !(r.q_value[i] <= fdr)  ? change::none
                      : r.p_upper[i] < r.p_lower[i] ? change::up
                                                    : change::down;
}

namespace {

// Whether an item's counts leave it out of the correction (x + y below
// least); so are all the items of its pair.
bool too_few(int32_t x, int32_t y, int64_t least) { return int64_t{x} + int64_t{y} < least; }

// The q-values of the items in the correction (their tails worked out, not
// left out). Where the small pairs were worked out once, each goes to the
// sort once, standing for as many items as have it (a q-value depends on
// the p-value alone); the other items one by one.
void table_qvalues(const int32_t *x, const int32_t *y, size_t n, const small_pairs<pair_stats> &small,
                   int64_t least, int threads, table_result *r) {
    const uint8_t out = tails_failed | left_out;
    if (!small.built()) {
        std::unique_ptr<bool[]> has(new bool[n ? n : 1]);
        for (size_t i = 0; i < n; i++) has[i] = !(r->flags[i] & out);
        bh_qvalues(r->p_two_sided.data(), has.get(), n, r->q_value.data(), threads);
        return;
    }
    // The records: the other items in their order, piece by piece, then
    // the small pairs.
    const size_t pieces = static_cast<size_t>(std::max(threads, 1));
    auto begin = [&](size_t k) { return n * k / pieces; };
    std::vector<size_t> start(pieces + 1, 0);
    parallel_for(pieces, threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = begin(k); i < begin(k + 1); i++) start[k + 1] += !small.holds(x[i], y[i]);
    });
    for (size_t k = 0; k < pieces; k++) start[k + 1] += start[k];
    const size_t others = start[pieces];
    const std::vector<uint32_t> &pairs = small.occurring();
    const size_t records = others + pairs.size();
    std::unique_ptr<double[]> p(new double[records ? records : 1]), q(new double[records ? records : 1]);
    std::unique_ptr<uint32_t[]> weight(new uint32_t[records ? records : 1]);
    parallel_for(pieces, threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = begin(k), at = start[k]; i < begin(k + 1); i++)
                if (!small.holds(x[i], y[i])) {
                    p[at] = r->p_two_sided[i];
                    weight[at++] = !(r->flags[i] & out);
                }
    });
    for (size_t j = 0; j < pairs.size(); j++) {
        const uint32_t at = pairs[j];
        const pair_stats &c = small.value(at);
        const bool in = c.ok && !too_few(small.x_of(at), small.y_of(at), least);
        p[others + j] = c.two_sided;
        weight[others + j] = in ? small.counts()[j] : 0;
    }
    std::fill(q.get(), q.get() + records, NA);
    bh_qvalues(p.get(), weight.get(), records, q.get(), threads);
    std::unique_ptr<double[]> pair_q(new double[small_pairs<pair_stats>::CELLS]);
    for (size_t j = 0; j < pairs.size(); j++) pair_q[pairs[j]] = q[others + j];
    parallel_for(pieces, threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = begin(k), at = start[k]; i < begin(k + 1); i++)
                r->q_value[i] = small.holds(x[i], y[i]) ? pair_q[small.place(x[i], y[i])] : q[at++];
    });
}

}  // namespace

namespace {

// The ratio of the sizes in use. With the column totals (or given sizes)
// it is formed from the whole numbers (its double as quorvel forms it);
// sizes in use that need not be whole (size1, size2 given) as they are.
split_ratio ratio_in_use(const table_options &options, const table_result &r) {
    return with_logs(options.norm == normalisation::total && options.size1 == 0
                         ? library_split(r.n1, r.n2)
                         : library_split(r.size1, r.size2));
}

// The result's columns, n long and fresh (the interval columns and calls
// empty until asked for). The arrays take their memory side by side, each
// on a thread of its own.
void fresh_columns(size_t n, int threads, table_result *r) {
    parallel_each(8, threads, [&](size_t k) {
        switch (k) {
        case 0: assign_fresh(r->p_lower, n, 0.0); break;
        case 1: assign_fresh(r->p_upper, n, 0.0); break;
        case 2: assign_fresh(r->p_two_sided, n, 0.0); break;
        case 3: assign_fresh(r->q_value, n, NA); break;
        case 4: assign_fresh(r->log10_p, n, 0.0); break;
        case 5: assign_fresh(r->flags, n, uint8_t{0}); break;
        case 6: assign_fresh(r->log2_fold_change, n, 0.0); break;
        default: assign_fresh(r->log2_mean_cpm, n, 0.0); break;
        }
    });
    r->lower.clear();
    r->upper.clear();
    r->calls.clear();
}

// A pair's tails, two-sided p-value and its logarithm at the table's test:
// a conditional test (binomial or negative binomial) by its own tails and
// their logarithms, the predictive test by quorvel's tails (the accurate
// tails form the logarithms log10_p needs as they go).
class pair_statistics {
  public:
    pair_statistics(const table_options &options, const table_result &r, const split_ratio &ratio)
        : rule_(options.rule), ratio_(ratio) {
        test_kind kind = test_kind::predictive;
        if (check_test(options.test, &kind) != status::ok) kind = test_kind::predictive;
        model_ = make_conditional_model(kind, r.size1, r.size2, options.test.dispersion);
        conditional_ = kind != test_kind::predictive;
    }

    // The model of a conditional test, or nullptr for the predictive one.
    const conditional_model *conditional() const { return conditional_ ? &model_ : nullptr; }

    void operator()(int32_t a, int32_t b, pair_stats &c) const {
        if (conditional_)
            conditional_pair(a, b, c);
        else
            predictive_pair(a, b, c);
    }

  private:
    void conditional_pair(int32_t a, int32_t b, pair_stats &c) const {
        const conditional_tails_result ct = conditional_tails(a, b, model_);
        count_tails_result t{};
        c.ok = ct.ok;
        c.lower = ct.lower;
        c.upper = ct.upper;
        c.two_sided = std::min(1.0, 2.0 * std::min(c.lower, c.upper));
        t.log_lower = ct.log_lower;
        t.log_upper = ct.log_upper;
        c.log10_p = log10_two_sided(c.two_sided, t);
    }

    void predictive_pair(int32_t a, int32_t b, pair_stats &c) const {
        const bool classic = rule_ == iterations::classic;
        count_tails_result t{};
        if (classic) {
            c.ok = item_tails(a, b, ratio_, rule_, &c.lower, &c.upper);
        } else {
            t = count_tails(a, b, ratio_, MAXIT_EXTENDED, tail_logs::when_tiny);
            c.ok = t.converged;
            c.lower = t.lower;
            c.upper = t.upper;
        }
        const double p = ratio_.p;
        // (betai's bound, for -classic, is formed only near 1: it costs
        // three ln Gamma values.)
        const double error =
            !classic ? count_tails_error_bound()
            : 2.0 * std::min(c.lower, c.upper) < 0.999
                ? 0.0
                : std::max(fraction_error_bound(a + 1.0, b + 1.0, p),
                           fraction_error_bound(b + 1.0, a + 1.0, 1 - p));
        if (c.ok)
            c.two_sided = two_sided_p(c.lower, c.upper, error);
        else
            c.lower = c.upper = c.two_sided = NA;
        c.log10_p = classic ? log10_two_sided(a, b, ratio_, c.two_sided) : log10_two_sided(c.two_sided, t);
    }

    iterations rule_;
    split_ratio ratio_;
    conditional_model model_;
    bool conditional_;
};

// The items' tails, two-sided p-values, their logarithms and flags in one
// pass: those of the small pairs worked out first, once each; each thread
// keeps those of the other pairs it saw last. Items with x + y below least
// are flagged left out; returns how many.
size_t item_tail_columns(const int32_t *x, const int32_t *y, size_t n,
                         const small_pairs<pair_stats> &small, const pair_statistics &work,
                         int64_t least, int threads, table_result *r) {
    std::atomic<size_t> left_out_items{0};
    worker_caches<pair_stats, 12> caches(threads);
    parallel_chunks(n, threads, [&](size_t worker, size_t b, size_t e) {
        pair_cache<pair_stats, 12> &cache = caches.of(worker);
        size_t dropped = 0;
        for (size_t i = b; i < e; i++) {
            const pair_stats &c = pair_value(small, cache, x, y, i, e, work);
            r->p_lower[i] = c.lower;
            r->p_upper[i] = c.upper;
            r->p_two_sided[i] = c.two_sided;
            r->log10_p[i] = c.log10_p;
            uint8_t f = c.ok ? 0 : tails_failed;
            if (too_few(x[i], y[i], least)) {
                f |= left_out;
                dropped++;
            }
            r->flags[i] = f;
        }
        left_out_items += dropped;
    });
    return left_out_items;
}

}  // namespace

void compute_statistics(const int32_t *x, const int32_t *y, size_t n,
                        const table_options &options, table_result *r) {
    const split_ratio ratio = ratio_in_use(options, *r);
    const int threads = options.threads < 1 ? 1 : options.threads;
    fresh_columns(n, threads, r);
    // x = y = 0 says nothing about either library; min_count drops more.
    const int64_t least = std::max<int64_t>(1, options.min_count);
    const pair_statistics work(options, *r, ratio);
    const small_pairs<pair_stats> small(x, y, n, threads, work);
    r->left_out = item_tail_columns(x, y, n, small, work, least, threads, r);
    effect_columns(x, y, n, r->size1, r->size2, threads, r);
    if (options.interval)
        compute_intervals(x, y, n, ratio, options.significance, options.rule, threads, r,
                          work.conditional());
    table_qvalues(x, y, n, small, least, threads, r);
    if (options.fdr > 0) fdr_calls(*r, options.fdr, &r->calls);
}

}  // namespace quorvel::detail
