// Items whose counts in some libraries are equal, found once: work that
// depends on those counts alone (the pseudo-counts of a group at one
// dispersion, the test of a row at one dispersion) is then done for each
// distinct row once and copied, which gives the very values of doing it
// for every item. Real tables repeat rows often: low counts, zeros.
#ifndef QUORVEL_ROW_CLASSES_H
#define QUORVEL_ROW_CLASSES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::detail {

struct row_classes {
    std::vector<size_t> first;  // each distinct row's first item, in table order
    std::vector<size_t> of;     // per item, the first item with its counts
    std::vector<size_t> id;     // per item, its class: of[i] == first[id[i]]
};

// The classes of the rows columns[libraries[k]][i], k < count, i < items.
row_classes classify_rows(const int32_t *const *columns, const size_t *libraries, size_t count,
                          size_t items);

}  // namespace quorvel::detail

#endif
