#include "input/repeats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/parallel.h"

using quorvel::detail::parallel_each;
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
// and compare no text; the slot of an item a few ahead is prefetched.
//
// Items whose identifiers are alike have alike hashes: the items are
// split by their hash's low bits into parts, each kept in index order and
// searched on its own thread with a set of its own; the count is the
// parts' sum, the first repeat the earliest of the parts' first ones.
// (Tables of 2^32 - 1 items and more, which would need some hundred GB,
// are checked in their first 2^32 - 2 items.)
namespace {

// Searches the items item[0, n) of one part, in index order.
repeats search_part(const table &t, const uint64_t *hashes, const uint32_t *item, size_t n) {
    repeats r;
    size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    const size_t mask = slots - 1;
    std::vector<uint64_t> slot(slots, 0);
    constexpr size_t AHEAD = 16;
    for (size_t k = 0; k < n; k++) {
        if (k + AHEAD < n) __builtin_prefetch(&slot[(hashes[item[k + AHEAD]] >> 8) & mask]);
        const size_t i = item[k];
        const uint64_t h = hashes[i], tag = h >> 32 << 32;
        for (size_t s = (h >> 8) & mask;; s = (s + 1) & mask) {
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

}  // namespace

repeats find_repeats(const table &t, int threads) {
    const size_t n = std::min<size_t>(t.size(), UINT32_MAX - 1);
    const size_t pieces = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n >> 14));
    const size_t parts = pieces == 1 ? 1 : 4 * pieces;
    auto begin = [n, pieces](size_t k) { return n * k / pieces; };
    std::vector<uint64_t> hashes(n);
    // count[k * parts + j]: piece k's items in part j, then where they go.
    std::vector<size_t> count(pieces * parts, 0);
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = begin(k), end = begin(k + 1); i < end; i++) {
                size_t len;
                const char *id = t.id(i, &len);
                hashes[i] = hash_of(id, len);
                count[k * parts + hashes[i] % parts]++;
            }
    });
    std::vector<size_t> start(parts + 1, 0);
    for (size_t j = 0; j < parts; j++) {
        start[j + 1] = start[j];
        for (size_t k = 0; k < pieces; k++) {
            const size_t c = count[k * parts + j];
            count[k * parts + j] = start[j + 1];
            start[j + 1] += c;
        }
    }
    std::vector<uint32_t> item(n);
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            for (size_t i = begin(k), end = begin(k + 1); i < end; i++)
                item[count[k * parts + hashes[i] % parts]++] = static_cast<uint32_t>(i);
    });
    std::vector<repeats> found(parts);
    parallel_each(parts, threads, [&](size_t j) {
        found[j] = search_part(t, hashes.data(), item.data() + start[j], start[j + 1] - start[j]);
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
