/*
 * Groups items with equal counts in the chosen columns in one pass over a hash table, comparing
 * the counts themselves so that a hash collision never merges different rows.
 */
#include "lib/stats/row_classes.h"

namespace quorvel::detail {

namespace {

uint64_t mix(uint64_t h) {  // splitmix64's finaliser: every bit of h moves the slot
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebu;
    return h ^ (h >> 31);
}

}  // namespace

row_classes classify_rows(const int32_t *const *columns, const size_t *libraries, size_t count,
                          size_t items) {
    row_classes c;
    c.of.resize(items);
    c.id.resize(items);
    // Open addressing, at most half full; a slot holds an item + 1 (0: empty).
    size_t capacity = 16;
    while (capacity < 2 * items) capacity *= 2;
    std::vector<size_t> slot(capacity, 0);
    // With count 0 any two items are the same, so all fall into one class.
    const auto same = [&](size_t a, size_t b) {
        for (size_t k = 0; k < count; k++)
            if (columns[libraries[k]][a] != columns[libraries[k]][b]) return false;
        return true;
    };
    for (size_t i = 0; i < items; i++) {
        uint64_t h = 0;
        for (size_t k = 0; k < count; k++)
            h = mix(h ^ static_cast<uint32_t>(columns[libraries[k]][i]));
        // The capacity is a power of two, so the mask keeps s in range and wraps the probe.
        size_t s = static_cast<size_t>(h) & (capacity - 1);
        while (slot[s] != 0 && !same(slot[s] - 1, i)) s = (s + 1) & (capacity - 1);
        if (slot[s] == 0) {
            slot[s] = i + 1;
            c.id[i] = c.first.size();
            c.first.push_back(i);
        }
        c.of[i] = slot[s] - 1;
        // c.of[i] is i or an earlier item, so its id is already set: rows A, A, B give of 0, 0, 2
        // and id 0, 0, 1.
        c.id[i] = c.id[c.of[i]];
    }
    return c;
}

}  // namespace quorvel::detail
