/*
 * Shortens library names by editing strings, without opening files: one function treats a single
 * name, the other a pair together.
 */
#include "front/plot/library_label.h"

#include <cstring>

std::string library_label(const std::string &name) {
    std::string s = name;
    const size_t slash = s.rfind('/');
    // A name that ends in a slash keeps its path, since cutting there would leave nothing.
    if (slash != std::string::npos && slash + 1 < s.size()) s.erase(0, slash + 1);
    for (const char *ext : {".bam", ".sam", ".cram"}) {
        const size_t n = std::strlen(ext);
        if (s.size() > n && s.compare(s.size() - n, n, ext) == 0) {
            s.erase(s.size() - n);
            break;
        }
    }
    return s;
}

void drop_shared_ending(std::string names[2]) {
    const std::string &a = names[0], &b = names[1];
    size_t shared = 0;
    while (shared < a.size() && shared < b.size() && a[a.size() - 1 - shared] == b[b.size() - 1 - shared])
        shared++;
    // the longest shared ending that begins at a dot and leaves each name some text
    for (size_t n = shared; n > 0; n--) {
        if (a[a.size() - n] != '.' || n >= a.size() || n >= b.size()) continue;
        // Copies, taken before names is overwritten, since a and b refer into it.
        const std::string x = a.substr(0, a.size() - n), y = b.substr(0, b.size() - n);
        if (x != y) names[0] = x, names[1] = y;
        return;
    }
}
