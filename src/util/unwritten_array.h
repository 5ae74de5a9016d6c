// Arrays whose resize() leaves new elements unwritten: they are written
// next (a file's bytes read into them, numbers on several threads), so
// writing zeros first would only double the memory traffic. Large ones are
// advised to be backed by huge pages before they are first written.
#ifndef QUORVEL_UNWRITTEN_ARRAY_H
#define QUORVEL_UNWRITTEN_ARRAY_H

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "util/huge_pages.h"

template <class T> struct unwritten_allocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = unwritten_allocator<U>;
    };
    unwritten_allocator() = default;
    template <class U> unwritten_allocator(const unwritten_allocator<U> &) noexcept {}
    T *allocate(size_t n) {
        T *p = std::allocator<T>::allocate(n);
        quorvel::detail::advise_huge_pages(p, n * sizeof(T));
        return p;
    }
    template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <class U, class... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T> using unwritten_array = std::vector<T, unwritten_allocator<T>>;

#endif
