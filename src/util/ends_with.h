// Whether a file name ends in a suffix (".csv.gz", ".png"): the tools
// choose formats by it.
#ifndef QUORVEL_ENDS_WITH_H
#define QUORVEL_ENDS_WITH_H

#include <cstring>

inline bool ends_with(const char *s, const char *suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

#endif
