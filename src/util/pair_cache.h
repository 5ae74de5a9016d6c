// A small direct-mapped cache keyed by a pair of counts. Tables of real
// counts repeat their (x, y) pairs many times, so a thread keeps what it
// worked out for the pairs it saw last, one slot a hash of the pair.
#ifndef QUORVEL_PAIR_CACHE_H
#define QUORVEL_PAIR_CACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/parallel.h"

namespace quorvel::detail {

// (x << 32) | y: the whole pair, so two pairs never share a key.
inline uint64_t pair_key(int32_t x, int32_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

template <class Value, int Bits> struct pair_cache {
    struct entry {
        uint64_t key = UINT64_MAX;  // no pair of counts has this key
        Value value;
    };
    std::vector<entry> entries = std::vector<entry>(size_t{1} << Bits);

    // The one slot where the pair of `key` may be kept; it holds that pair's
    // value when its key is `key`.
    entry &slot(uint64_t key) {
        return entries[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - Bits))];
    }
};

// A cache for each worker of parallel_chunks, made by the worker when it
// first needs it.
template <class Value, int Bits> class worker_caches {
  public:
    explicit worker_caches(int threads) : caches_(static_cast<size_t>(threads < 1 ? 1 : threads)) {}
    pair_cache<Value, Bits> &of(size_t worker) {
        std::unique_ptr<pair_cache<Value, Bits>> &c = caches_[worker];
        if (!c) c = std::make_unique<pair_cache<Value, Bits>>();
        return *c;
    }

  private:
    std::vector<std::unique_ptr<pair_cache<Value, Bits>>> caches_;
};

// The values of the pairs of counts below 256 that occur in a large
// table, each worked out once for the whole table before the pass over its
// items. Such pairs recur all through a table, far more often than a
// thread's cache of the pairs it saw last (above) keeps them: in 1M items
// whose means spread from 0.1 to 10^4 the cache of 4096 pairs works out
// 584K pairs, 402K with this table in front of it (389K are distinct).
template <class Value> class small_pairs {
  public:
    static constexpr uint32_t SIDE = 256;
    static constexpr size_t CELLS = size_t{SIDE} * SIDE;
    // Below this many items the table would cost more than it saves.
    static constexpr size_t LEAST_ITEMS = size_t{1} << 16;

    // work(x, y, value) works out the value of the pair (x, y).
    template <class Work>
    small_pairs(const int32_t *x, const int32_t *y, size_t n, int threads, Work work) {
        if (n < LEAST_ITEMS) return;
        // How many items each pair has: counted for each piece of the
        // items, then summed (pieces of 65,536 items or more, so that the
        // counts take no more room than the items).
        const size_t pieces = std::min(static_cast<size_t>(std::max(threads, 1)), n / LEAST_ITEMS);
        std::vector<uint32_t> counted(pieces * CELLS, 0);
        parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
            for (size_t k = b; k < e; k++) {
                uint32_t *c = &counted[k * CELLS];
                for (size_t i = n * k / pieces, end = n * (k + 1) / pieces; i < end; i++)
                    if (covers(x[i], y[i])) c[place(x[i], y[i])]++;
            }
        });
        for (size_t at = 0; at < CELLS; at++) {
            uint32_t total = counted[at];
            for (size_t k = 1; k < pieces; k++) total += counted[k * CELLS + at];
            if (total) {
                occurring_.push_back(static_cast<uint32_t>(at));
                counts_.push_back(total);
            }
        }
        values_.reset(new Value[CELLS]);
        parallel_chunks(occurring_.size(), threads, [&](size_t, size_t b, size_t e) {
            for (size_t j = b; j < e; j++)
                work(x_of(occurring_[j]), y_of(occurring_[j]), values_[occurring_[j]]);
        });
    }

    // Whether the pairs were worked out (a large table), and whether a
    // pair's value is here.
    bool built() const { return values_ != nullptr; }
    bool holds(int32_t x, int32_t y) const { return values_ && covers(x, y); }
    const Value &at(int32_t x, int32_t y) const { return values_[place(x, y)]; }
    // Asks for the pair's value to be brought into the processor's cache
    // (the table is larger than its nearest levels, and items come in no
    // order of their pairs).
    void prefetch(int32_t x, int32_t y) const {
        if (holds(x, y)) __builtin_prefetch(&values_[place(x, y)]);
    }

    // The pairs that occur by their places, in ascending order, and how
    // many items have each; for a place its pair and its value.
    const std::vector<uint32_t> &occurring() const { return occurring_; }
    const std::vector<uint32_t> &counts() const { return counts_; }
    static size_t place(int32_t x, int32_t y) {
        return static_cast<size_t>(x) * SIDE + static_cast<uint32_t>(y);
    }
    static int32_t x_of(uint32_t at) { return static_cast<int32_t>(at / SIDE); }
    static int32_t y_of(uint32_t at) { return static_cast<int32_t>(at % SIDE); }
    const Value &value(uint32_t at) const { return values_[at]; }

  private:
    static bool covers(int32_t x, int32_t y) {
        return static_cast<uint32_t>(x) < SIDE && static_cast<uint32_t>(y) < SIDE;
    }
    std::unique_ptr<Value[]> values_;  // only the occurring pairs' are written
    std::vector<uint32_t> occurring_, counts_;
};

// The value of the pair of the counts x[i], y[i] of a pass over items [i,
// end): from the small pairs' table, else from the thread's cache, where
// work(x, y, value) works it out if it is not there. The small pairs'
// value a few items ahead is fetched meanwhile.
template <class Value, int Bits, class Work>
const Value &pair_value(const small_pairs<Value> &small, pair_cache<Value, Bits> &cache,
                        const int32_t *x, const int32_t *y, size_t i, size_t end, Work &work) {
    constexpr size_t AHEAD = 8;
    if (i + AHEAD < end) small.prefetch(x[i + AHEAD], y[i + AHEAD]);
    if (small.holds(x[i], y[i])) return small.at(x[i], y[i]);
    const uint64_t key = pair_key(x[i], y[i]);
    auto &slot = cache.slot(key);
    if (slot.key != key) {
        work(x[i], y[i], slot.value);
        slot.key = key;
    }
    return slot.value;
}

}  // namespace quorvel::detail

#endif
