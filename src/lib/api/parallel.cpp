// The library's pool of threads, for the front ends: the same pool and
// the same splitting of the work as the library's own passes.
#include <quorvel/quorvel.hpp>

#include "util/parallel.h"

namespace quorvel {

void parallel_for(size_t n, int threads, const std::function<void(size_t, size_t)> &fn) {
    detail::parallel_for(n, threads, [&fn](size_t b, size_t e) { fn(b, e); });
}

void parallel_each(size_t n, int threads, const std::function<void(size_t)> &fn) {
    detail::parallel_each(n, threads, [&fn](size_t j) { fn(j); });
}

}  // namespace quorvel
