#include "lib/stats/qvalue.h"

#include "util/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvel::detail {

namespace {

// A p-value and its item.
struct ranked {
    double p;
    uint32_t item;
};

// The key whose unsigned order is the order of the numbers (not NaN): the
// sign bit set for positive numbers, every bit flipped for negative ones;
// -0 has the key of 0, to which it compares equal.
inline uint64_t order_key(double v) {
    if (v == 0) v = 0;
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u >> 63 ? ~u : u | (uint64_t{1} << 63);
}

// The most buckets one pass of the sort splits a range into (2^11: their
// counts and the places they are written to stay in the fastest caches).
constexpr int kMostDigitBits = 11;
constexpr size_t kMostBuckets = size_t{1} << kMostDigitBits;

// Below this many items a range is sorted by insertion.
constexpr size_t kInsertionItems = 48;

// How a range is split: by `width` bits of the key from bit `shift` up, the
// highest bits in which its keys differ (`differ`: the bits in which any key
// differs from another). `fill`: the width that gives a few items a bucket.
struct digit {
    int shift;
    uint64_t mask;
    size_t buckets;
    digit(uint64_t differ, int fill) {
        const int top = 63 - __builtin_clzll(differ);
        const int width = std::min({static_cast<int>(kMostDigitBits), top + 1, fill});
        shift = top + 1 - width;
        mask = (uint64_t{1} << width) - 1;
        buckets = size_t{1} << width;
    }
    size_t of(double p) const { return static_cast<size_t>((order_key(p) >> shift) & mask); }
};

// Sorts v[0, n) by the keys of the p-values, keeping the order of equal
// keys; tmp has room for n items. Most significant digit first: the keys'
// leading bits in which they differ split the range into buckets (a stable
// pass through tmp), and each bucket is sorted in turn, so that the work
// soon stays on ranges that fit in the caches.
void sort_by_key(ranked *v, ranked *tmp, size_t n) {
    if (n <= kInsertionItems) {  // stable
        for (size_t i = 1; i < n; i++) {
            const ranked r = v[i];
            const uint64_t key = order_key(r.p);
            size_t j = i;
            for (; j > 0 && order_key(v[j - 1].p) > key; j--) v[j] = v[j - 1];
            v[j] = r;
        }
        return;
    }
    const uint64_t first = order_key(v[0].p);
    uint64_t differ = 0;
    for (size_t i = 1; i < n; i++) differ |= order_key(v[i].p) ^ first;
    if (differ == 0) return;  // all equal: in the order they came
    // about 2 to 4 items a bucket, and at least 16 buckets
    const digit d(differ, std::max(63 - __builtin_clzll(n) - 1, 4));
    uint32_t begin[kMostBuckets + 1], next[kMostBuckets];
    std::fill(next, next + d.buckets, 0u);
    for (size_t i = 0; i < n; i++) next[d.of(v[i].p)]++;
    uint32_t sum = 0;
    for (size_t b = 0; b < d.buckets; b++) {
        begin[b] = sum;
        sum += next[b];
        next[b] = begin[b];
    }
    begin[d.buckets] = sum;
    for (size_t i = 0; i < n; i++) tmp[next[d.of(v[i].p)]++] = v[i];
    std::copy(tmp, tmp + n, v);
    for (size_t b = 0; b < d.buckets; b++)
        if (begin[b + 1] - begin[b] > 1) sort_by_key(v + begin[b], tmp, begin[b + 1] - begin[b]);
}

// q from the m p-values in ascending order (ties in any order: they end
// with the same q), item by item.
template <class P, class Item> void assign_qvalues(size_t m, P p_at, Item item_at, double *q) {
    const double count = static_cast<double>(m);
    double running = 1;
    for (size_t r = m; r-- > 0;) {
        const double v = (count * p_at(r)) / static_cast<double>(r + 1);
        running = std::min(running, v);
        q[item_at(r)] = running;
    }
}

// The p-values with has[i] as (p, index) pairs, sorted as the pairs compare:
// for p-values among which there is a NaN, which has no place in an order.
void qvalues_by_pairs(const double *p, const bool *has, size_t n, double *q, int threads) {
    std::vector<std::pair<double, uint32_t>> pairs;
    for (size_t i = 0; i < n; i++)
        if (has[i]) pairs.emplace_back(p[i], static_cast<uint32_t>(i));
    parallel_sort(pairs, threads);
    assign_qvalues(
        pairs.size(), [&](size_t r) { return pairs[r].first; },
        [&](size_t r) { return pairs[r].second; }, q);
}

}  // namespace

void bh_qvalues(const double *p, const bool *has, size_t n, double *q, int threads) {
    size_t m = 0;
    uint64_t first = 0, differ = 0;
    for (size_t i = 0; i < n; i++)
        if (has[i]) {
            if (std::isnan(p[i])) return qvalues_by_pairs(p, has, n, q, threads);
            const uint64_t key = order_key(p[i]);
            if (m++ == 0) first = key;
            differ |= key ^ first;
        }
    // The items in ascending order of p, ties in the order of their index (as
    // (p, index) pairs sort): split by the leading digit of the keys straight
    // from p, then each bucket sorted on its own.
    std::vector<ranked> order(m);
    if (differ == 0) {
        size_t r = 0;
        for (size_t i = 0; i < n; i++)
            if (has[i]) order[r++] = ranked{p[i], static_cast<uint32_t>(i)};
    } else {
        const digit d(differ, kMostDigitBits);
        std::vector<size_t> begin(d.buckets + 1, 0), next(d.buckets, 0);
        for (size_t i = 0; i < n; i++)
            if (has[i]) next[d.of(p[i])]++;
        size_t sum = 0, largest = 0;
        for (size_t b = 0; b < d.buckets; b++) {
            begin[b] = sum;
            sum += next[b];
            largest = std::max(largest, next[b]);
            next[b] = begin[b];
        }
        begin[d.buckets] = sum;
        for (size_t i = 0; i < n; i++)
            if (has[i]) order[next[d.of(p[i])]++] = ranked{p[i], static_cast<uint32_t>(i)};
        if (threads <= 1) {
            std::vector<ranked> tmp(largest);
            for (size_t b = 0; b < d.buckets; b++)
                sort_by_key(order.data() + begin[b], tmp.data(), begin[b + 1] - begin[b]);
        } else {
            parallel_each(d.buckets, threads, [&](size_t b) {
                const size_t size = begin[b + 1] - begin[b];
                if (size < 2) return;
                std::vector<ranked> tmp(size);
                sort_by_key(order.data() + begin[b], tmp.data(), size);
            });
        }
    }
    assign_qvalues(
        m, [&](size_t r) { return order[r].p; }, [&](size_t r) { return order[r].item; }, q);
}

}  // namespace quorvel::detail
