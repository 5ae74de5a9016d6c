// Identifiers that more than one item of a table has.
#ifndef QUORVEL_REPEATS_H
#define QUORVEL_REPEATS_H

#include <cstddef>

#include "input/table_reader.h"

struct repeats {
    size_t count = 0;    // items whose identifier an earlier item has
    size_t first = 0;    // with count: the first of them
    size_t earlier = 0;  // the item it repeats
};

// The items whose identifier an earlier item has, searched on up to
// `threads` threads.
repeats find_repeats(const table &t, int threads = 1);

#endif
