#include "input/repeats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint64_t hash_of(const char *p, size_t n) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h ^ (h >> 29);
}

}  // namespace

// An open-addressing set of the items seen, at most half full. A slot
// holds an item's number (from 1) in its low 32 bits and the high bits of
// its identifier's hash above, so that most probes touch one cache line
// and compare no text; the slot of an item a few ahead is prefetched.
// (Tables of 2^32 - 1 items and more, which would need some hundred GB,
// are checked in their first 2^32 - 2 items.)
repeats find_repeats(const table &t) {
    repeats r;
    const size_t n = std::min<size_t>(t.size(), UINT32_MAX - 1);
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    const size_t mask = slots - 1;
    std::vector<uint64_t> hashes(n), slot(slots, 0);
    for (size_t i = 0; i < n; i++) {
        size_t len;
        const char *id = t.id(i, &len);
        hashes[i] = hash_of(id, len);
    }
    constexpr size_t AHEAD = 16;
    for (size_t i = 0; i < n; i++) {
        if (i + AHEAD < n) __builtin_prefetch(&slot[hashes[i + AHEAD] & mask]);
        const uint64_t h = hashes[i], tag = h >> 32 << 32;
        for (size_t s = h & mask;; s = (s + 1) & mask) {
            const uint64_t v = slot[s];
            if (v == 0) {
                slot[s] = tag | (i + 1);
                break;
            }
            if ((v >> 32 << 32) != tag) continue;
            const size_t j = static_cast<size_t>(v & UINT32_MAX) - 1;
            size_t len, other_len;
            const char *id = t.id(i, &len), *other = t.id(j, &other_len);
            if (other_len == len && (len == 0 || std::memcmp(other, id, len) == 0)) {
                if (r.count++ == 0) {
                    r.first = i;
                    r.earlier = j;
                }
                break;
            }
        }
    }
    return r;
}
