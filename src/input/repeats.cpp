#include "input/repeats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "util/parallel.h"

using quorvel::detail::parallel_for;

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
// and compare no text; the slots of the items a few ahead are prefetched.
//
// Items whose identifiers are alike have alike hashes: the items are
// split by their hash into parts, one a thread, each searched in index
// order with a set of its own; the count is the parts' sum, the first
// repeat the earliest of the parts' first ones. (Tables of 2^32 - 1 items
// and more, which would need some hundred GB, are checked in their first
// 2^32 - 2 items.)
namespace {

// The part of a hash: its high 32 bits scaled to [0, parts) (the low bits
// choose the slot).
size_t part_of(uint64_t h, size_t parts) { return static_cast<size_t>((h >> 32) * parts >> 32); }

// Searches the items i < n whose hash is of the part, in index order;
// `size` of them.
repeats search_part(const table &t, const uint64_t *hashes, size_t n, size_t parts, size_t part,
                    size_t size) {
    repeats r;
    size_t slots = 16;
    while (slots < 2 * size) slots *= 2;
    const size_t mask = slots - 1;
    std::vector<uint64_t> slot(slots, 0);
    // The part's items a block of the table at a time, so that the slots
    // of the next ones can be prefetched.
    constexpr size_t BLOCK = 1024, AHEAD = 16;
    uint32_t mine[BLOCK];
    for (size_t from = 0; from < n; from += BLOCK) {
        size_t found = 0;
        // (Without a branch: which part an item falls in is a coin of
        // `parts` sides.)
        for (size_t i = from, end = std::min(n, from + BLOCK); i < end; i++) {
            mine[found] = static_cast<uint32_t>(i);
            found += part_of(hashes[i], parts) == part;
        }
        for (size_t k = 0; k < found; k++) {
            if (k + AHEAD < found) __builtin_prefetch(&slot[hashes[mine[k + AHEAD]] & mask]);
            const size_t i = mine[k];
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
    }
    return r;
}

}  // namespace

repeats find_repeats(const table &t, int threads) {
    const size_t n = std::min<size_t>(t.size(), UINT32_MAX - 1);
    const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n >> 14));
    std::unique_ptr<uint64_t[]> hashes(new uint64_t[n ? n : 1]);
    // count[k * parts + j]: piece k's items in part j (a piece a part).
    std::vector<size_t> count(parts * parts, 0);
    parallel_for(parts, static_cast<int>(parts), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = n * k / parts, end = n * (k + 1) / parts; i < end; i++) {
                size_t len;
                const char *id = t.id(i, &len);
                hashes[i] = hash_of(id, len);
                count[k * parts + part_of(hashes[i], parts)]++;
            }
    });
    std::vector<repeats> found(parts);
    parallel_for(parts, static_cast<int>(parts), [&](size_t b, size_t e) {
        for (size_t j = b; j < e; j++) {
            size_t size = 0;
            for (size_t k = 0; k < parts; k++) size += count[k * parts + j];
            found[j] = search_part(t, hashes.get(), n, parts, j, size);
        }
    });
    repeats r;
    for (const repeats &f : found) {
        if (f.count && (r.count == 0 || f.first < r.first)) {
            r.first = f.first;
            r.earlier = f.earlier;
        }
        r.count += f.count;
    }
    return r;
}
