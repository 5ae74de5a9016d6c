#include "lib/stats/qvalue.h"

#include "util/huge_pages.h"
#include "util/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::detail {

namespace {

// The p-values' order, as sorting (p, index) pairs gives it: ascending,
// ties in index order.
//
// Keys are the doubles' bits made to compare as unsigned integers in the
// order of the values (the sign bit set on positives, every bit flipped on
// negatives). The items go to groups by their keys' top bits, each piece
// of the table counted and moved on its own thread and its share of a
// group placed after the earlier pieces' shares, so that a group holds
// its items in index order (bucket_sort); then each group is sorted by
// (key, index) on its own, one at a time on any thread, by stable moves
// to buckets of the next bits (refine), the items moved straight from
// the p-values to their group. (-0 and 0, equal values with
// different keys, are left to the sort by comparison.)
template <class Weight> struct ranked_as {
    uint64_t key;
    uint32_t index;
    Weight weight;  // how many items the record stands for
    bool operator<(const ranked_as &o) const {
        return key < o.key || (key == o.key && index < o.index);
    }
};
// Records of one item or of up to 2^32 - 1 in 16 bytes; of more in 24.
template <class W> using ranked_for = ranked_as<std::conditional_t<(sizeof(W) > 4), uint64_t, uint32_t>>;

constexpr int BITS = 12;
constexpr size_t BUCKETS = size_t{1} << BITS;

uint64_t order_key(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b >> 63 ? ~b : b | uint64_t{1} << 63;
}

double key_value(uint64_t key) {
    const uint64_t b = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Sorts a[0, n) by (key, index), given that items of equal keys are in
// index order; `room` is as large as a. Only the bits in which the keys
// differ count: the items go to buckets by the highest of them, as many
// as the items are (up to 12 bits), as stable moves, and so on within
// each bucket; short runs are sorted by insertion.
template <class ranked> void refine(ranked *a, ranked *room, size_t n) {
    if (n <= 16) {
        for (size_t i = 1; i < n; i++) {
            const ranked v = a[i];
            size_t j = i;
            for (; j > 0 && v < a[j - 1]; j--) a[j] = a[j - 1];
            a[j] = v;
        }
        return;
    }
    uint64_t differ = 0;
    for (size_t i = 1; i < n; i++) differ |= a[i].key ^ a[0].key;
    if (differ == 0) return;  // equal keys, in index order
    const int top = 64 - __builtin_clzll(differ);
    const int wanted = 64 - __builtin_clzll(static_cast<uint64_t>(n));
    const int bits = std::min({BITS, top, wanted}), shift = top - bits;
    const size_t buckets = size_t{1} << bits, mask = buckets - 1;
    // start[d]: where bucket d begins; moved on as its items are placed, it
    // ends where the bucket ends. (At most 64 / 5 + 1 levels of 16 KiB.)
    uint32_t start[BUCKETS + 1];
    std::fill(start, start + buckets + 1, 0);
    for (size_t i = 0; i < n; i++) start[(a[i].key >> shift & mask) + 1]++;
    for (size_t d = 1; d < buckets; d++) start[d] += start[d - 1];
    for (size_t i = 0; i < n; i++) room[start[a[i].key >> shift & mask]++] = a[i];
    std::copy(room, room + n, a);
    for (size_t d = 0, begin = 0; d < buckets; begin = start[d++])
        if (start[d] - begin > 1) refine(a + begin, room + begin, start[d] - begin);
}

// The records with a weight (weight[i] > 0) sorted into sorted[0, m) on `pieces`
// threads, piece k holding the items [begin(k), begin(k + 1)); count[k *
// DIGITS + d] holds how many of piece k's keys have the top 16 bits d (the
// sign, the exponent and 4 bits of the significand). Neighbouring digits
// are joined into at most 4097 groups of about m / 2048 items (any two
// neighbouring groups hold more), and the items are moved straight from
// the p-values to their group.
constexpr int TOP = 16;
constexpr size_t DIGITS = size_t{1} << TOP, GROUPS = 4097;
size_t digit(uint64_t key) { return static_cast<size_t>(key >> (64 - TOP)); }

template <class W, class Begin, class ranked>
void bucket_sort(const double *p, const W *weight, Begin begin, const std::vector<uint32_t> &count,
                 ranked *sorted, size_t m, size_t pieces, int threads) {
    std::vector<size_t> total(DIGITS, 0);
    for (size_t k = 0; k < pieces; k++)
        for (size_t d = 0; d < DIGITS; d++) total[d] += count[k * DIGITS + d];
    std::vector<uint16_t> group(DIGITS);
    std::vector<size_t> start(GROUPS + 1, 0);
    const size_t target = m / 2048 + 1;
    size_t groups = 0, held = 0;
    for (size_t d = 0; d < DIGITS; d++) {
        if (held > 0 && held + total[d] > target) {
            start[groups + 1] = start[groups] + held;
            groups++;
            held = 0;
        }
        held += total[d];
        group[d] = static_cast<uint16_t>(groups);
    }
    start[++groups] = m;
    // next[k * GROUPS + g]: where piece k's next item of group g goes.
    std::vector<size_t> next(pieces * GROUPS);
    for (size_t g = 0; g < groups; g++) next[g] = start[g];
    for (size_t k = 0; k + 1 < pieces; k++) {
        for (size_t g = 0; g < groups; g++) next[(k + 1) * GROUPS + g] = next[k * GROUPS + g];
        for (size_t d = 0; d < DIGITS; d++) next[(k + 1) * GROUPS + group[d]] += count[k * DIGITS + d];
    }
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            size_t *at = &next[k * GROUPS];
            for (size_t i = begin(k), end = begin(k + 1); i < end; i++)
                if (weight[i]) {
                    const uint64_t key = order_key(p[i]);
                    sorted[at[group[digit(key)]]++] = ranked{
                        key, static_cast<uint32_t>(i), static_cast<decltype(ranked::weight)>(weight[i])};
                }
        }
    });
    // Each group sorted with room of its own, where it needs any: not where
    // it is short, nor where its keys are all one (items of equal keys
    // are in index order already).
    parallel_each(groups, threads, [&](size_t g) {
        ranked *a = sorted + start[g];
        const size_t n = start[g + 1] - start[g];
        if (n > 16 && std::all_of(a, a + n, [&](const ranked &r) { return r.key == a[0].key; })) return;
        std::unique_ptr<ranked[]> room(n > 16 ? new ranked[n] : nullptr);
        refine(a, room.get(), n);
    });
}

// The order by sorting (p, index) pairs; where a p-value is NaN (which
// sorts nowhere in particular) every q-value is taken from that order.
template <class W>
void qvalues_by_comparison(const double *p, const W *weight, size_t n, double *q, int threads) {
    std::vector<std::pair<double, uint32_t>> order;
    order.reserve(n);
    uint64_t items = 0;  // up to and including the rank at hand
    for (size_t i = 0; i < n; i++)
        if (weight[i]) {
            order.emplace_back(p[i], static_cast<uint32_t>(i));
            items += weight[i];
        }
    parallel_sort(order, threads);
    const double m = static_cast<double>(items);
    double running = 1;
    for (size_t r = order.size(); r-- > 0;) {
        const double v = (m * order[r].first) / static_cast<double>(items);
        running = std::min(running, v);
        q[order[r].second] = running;
        items -= weight[order[r].second];
    }
}

// A record of weight w stands for w items of the same p-value, which are
// ties: in the order of the items the record's last one has the rank the
// items before it and its own weight make, and m counts every item.
template <class W> void qvalues(const double *p, const W *weight, size_t n, double *q, int threads) {
    using ranked = ranked_for<W>;
    // Pieces of at least 2^16 items.
    const size_t pieces = std::max<size_t>(
        1, std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n >> 16));
    auto begin = [&](size_t k) { return n * k / pieces; };
    // How many records with a weight each piece has, by the top bits of
    // their keys, and how many items they stand for.
    std::vector<size_t> records(pieces, 0);
    std::vector<uint64_t> items(pieces, 0);
    std::vector<char> unusual(pieces, 0);  // a NaN or a -0
    std::vector<uint32_t> count(pieces * DIGITS, 0);
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            uint32_t *c = &count[k * DIGITS];
            size_t mine = 0;
            uint64_t standing = 0;
            bool odd = false;
            for (size_t i = begin(k), end = begin(k + 1); i < end; i++)
                if (weight[i]) {
                    mine++;
                    standing += weight[i];
                    odd |= p[i] != p[i] || (p[i] == 0 && std::signbit(p[i]));
                    c[digit(order_key(p[i]))]++;
                }
            records[k] = mine;
            items[k] = standing;
            unusual[k] = odd;
        }
    });
    if (std::find(unusual.begin(), unusual.end(), 1) != unusual.end()) {
        qvalues_by_comparison(p, weight, n, q, threads);
        return;
    }
    const size_t m = std::accumulate(records.begin(), records.end(), size_t{0});
    std::unique_ptr<ranked[]> room(new ranked[m ? m : 1]);
    advise_huge_pages(room.get(), m * sizeof(ranked));
    bucket_sort(p, weight, begin, count, room.get(), m, pieces, threads);

    // q of the record at rank r (from 0) is the running minimum of m p /
    // R(r) from the largest rank down, starting at 1, R(r) the items of the
    // records up to and including r (r + 1 where each stands for one).
    // Each piece of ranks first counts its items, then finds the minimum of
    // its own (on ties the one met first, as the running minimum keeps it);
    // then, from the last piece down, what the running minimum is on
    // entering each piece; then each piece runs on from there.
    const double total = static_cast<double>(std::accumulate(items.begin(), items.end(), uint64_t{0}));
    const ranked *sorted = room.get();
    auto value = [total, sorted](size_t r, uint64_t upto) {
        return (total * key_value(sorted[r].key)) / static_cast<double>(upto);
    };
    auto rank_begin = [&](size_t k) { return m * k / pieces; };
    std::vector<uint64_t> through(pieces, 0);  // R at the last rank of each piece
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t r = rank_begin(k), end = rank_begin(k + 1); r < end; r++)
                through[k] += sorted[r].weight;
    });
    for (size_t k = 1; k < pieces; k++) through[k] += through[k - 1];
    std::vector<double> least(pieces, std::numeric_limits<double>::infinity()), entry(pieces);
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = std::max<size_t>(b, 1); k < e; k++) {  // (the first's enters none)
            double low = least[k];
            uint64_t upto = through[k];
            for (size_t r = rank_begin(k + 1), first = rank_begin(k); r-- > first;) {
                low = std::min(low, value(r, upto));
                upto -= sorted[r].weight;
            }
            least[k] = low;
        }
    });
    double running = 1;
    for (size_t k = pieces; k-- > 0;) {
        entry[k] = running;
        running = std::min(running, least[k]);
    }
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            double run = entry[k];
            uint64_t upto = through[k];
            for (size_t r = rank_begin(k + 1), first = rank_begin(k); r-- > first;) {
                run = std::min(run, value(r, upto));
                q[sorted[r].index] = run;
                upto -= sorted[r].weight;
            }
        }
    });
}

}  // namespace

void bh_qvalues(const double *p, const bool *has, size_t n, double *q, int threads) {
    qvalues(p, has, n, q, threads);
}

void bh_qvalues(const double *p, const uint32_t *weight, size_t n, double *q, int threads) {
    qvalues(p, weight, n, q, threads);
}

void bh_qvalues(const double *p, const uint64_t *weight, size_t n, double *q, int threads) {
    qvalues(p, weight, n, q, threads);
}

}  // namespace quorvel::detail
