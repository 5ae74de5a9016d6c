// Large arrays backed by 2 MiB pages where the system gives them on
// request (Linux's transparent huge pages in "madvise" mode): the first
// touch of a fresh array then faults once per 2 MiB instead of once per
// 4 KiB, which for the arrays of a 1M-item table (tens of MiB, written
// once) is a large part of the work. Advice only: where the system
// declines, or elsewhere, nothing changes.
#ifndef QUORVEL_HUGE_PAGES_H
#define QUORVEL_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvel::detail {

// Advises the whole 2 MiB pages within [p, p + bytes) (for an array of a
// 1M-item table's 4-byte counts, 4 MB, at least one); best done before
// the array is first written.
inline void advise_huge_pages(const void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;
    if (bytes < HUGE_PAGE) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (at + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// v as n copies of value, its memory advised before it is written.
template <class T> void assign_fresh(std::vector<T> &v, size_t n, T value) {
    v.clear();
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
    v.assign(n, value);
}

}  // namespace quorvel::detail

#endif
