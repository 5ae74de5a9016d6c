// A small direct-mapped cache keyed by a pair of counts. Tables of real
// counts repeat their (x, y) pairs many times, so a thread keeps what it
// worked out for the pairs it saw last, one slot a hash of the pair.
#ifndef QUORVEL_PAIR_CACHE_H
#define QUORVEL_PAIR_CACHE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

}  // namespace quorvel::detail

#endif
