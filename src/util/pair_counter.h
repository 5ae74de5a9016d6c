// The distinct pairs (x, y) of a stream of items and how many items have
// each, in a hash of open addressing: memory proportional to the distinct
// pairs, not to the items. Once counted, the pairs become a table
// ascending by (x, y), and each pair's place in it is found by the hash.
#ifndef QUORVEL_PAIR_COUNTER_H
#define QUORVEL_PAIR_COUNTER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/pair_cache.h"

namespace quorvel::detail {

class pair_counter {
public:
    static constexpr size_t npos = SIZE_MAX;

    // Adds n items (counts 0 or more).
    void add(const int32_t *x, const int32_t *y, size_t n) {
        for (size_t i = 0; i < n; i++) {
            const uint64_t key = pair_key(x[i], y[i]) + 1;  // 0 marks an empty slot
            if (key == last_key_) {
                values_[last_slot_]++;
                continue;
            }
            if (2 * (used_ + 1) > keys_.size()) grow();
            size_t s = slot_of(key);
            while (keys_[s] != key && keys_[s] != 0) s = (s + 1) & mask_;
            if (keys_[s] == 0) {
                keys_[s] = key;
                used_++;
            }
            values_[s]++;
            last_key_ = key;
            last_slot_ = s;
        }
    }

    size_t size() const { return used_; }
    // each(key, count) for every pair counted so far, in no order (the key
    // pair_key(x, y)).
    template <class Each> void each(Each f) const {
        for (size_t s = 0; s < keys_.size(); s++)
            if (keys_[s]) f(keys_[s] - 1, values_[s]);
    }
    // Empty again, its memory given back.
    void clear() { *this = pair_counter(); }
    // The bytes its hash holds (and would hold after the next growth).
    size_t bytes() const { return keys_.size() * 2 * sizeof(uint64_t); }

    // The pairs ascending by (x, y) with their counts; afterwards find()
    // gives a pair's place among them.
    void to_table(std::vector<int32_t> *x, std::vector<int32_t> *y, std::vector<uint64_t> *count) {
        std::vector<size_t> slots;
        slots.reserve(used_);
        for (size_t s = 0; s < keys_.size(); s++)
            if (keys_[s]) slots.push_back(s);
        std::sort(slots.begin(), slots.end(), [&](size_t a, size_t b) { return keys_[a] < keys_[b]; });
        x->resize(slots.size());
        y->resize(slots.size());
        count->resize(slots.size());
        for (size_t i = 0; i < slots.size(); i++) {
            const uint64_t key = keys_[slots[i]] - 1;
            (*x)[i] = static_cast<int32_t>(key >> 32);
            (*y)[i] = static_cast<int32_t>(key & 0xffffffffu);
            (*count)[i] = values_[slots[i]];
            values_[slots[i]] = i;
        }
        last_key_ = 0;
    }

    // The place of (x, y) in the table, or npos.
    size_t find(int32_t x, int32_t y) const {
        if (keys_.empty()) return npos;
        const uint64_t key = pair_key(x, y) + 1;
        for (size_t s = slot_of(key);; s = (s + 1) & mask_) {
            if (keys_[s] == key) return static_cast<size_t>(values_[s]);
            if (keys_[s] == 0) return npos;
        }
    }

private:
    size_t slot_of(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        const size_t size = keys_.empty() ? 1024 : 2 * keys_.size();
        std::vector<uint64_t> keys(size, 0), values(size, 0);
        keys.swap(keys_);
        values.swap(values_);
        mask_ = size - 1;
        shift_ = 64 - __builtin_ctzll(size);
        for (size_t s = 0; s < keys.size(); s++) {
            if (!keys[s]) continue;
            size_t t = slot_of(keys[s]);
            while (keys_[t]) t = (t + 1) & mask_;
            keys_[t] = keys[s];
            values_[t] = values[s];
        }
        last_key_ = 0;
    }

    std::vector<uint64_t> keys_, values_;
    size_t used_ = 0, mask_ = 0;
    int shift_ = 64;
    uint64_t last_key_ = 0;
    size_t last_slot_ = 0;
};

}  // namespace quorvel::detail

#endif
