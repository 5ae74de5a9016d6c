// Splitting work over threads: contiguous pieces, one thread each.
#ifndef QUORVEL_PARALLEL_H
#define QUORVEL_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quorvel::detail {

// Runs fn(begin, end) over [0, n) in up to `threads` contiguous pieces.
template <class Fn> void parallel_for(size_t n, int threads, Fn fn) {
    const size_t pieces = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), std::max<size_t>(n, 1));
    if (pieces <= 1) {
        fn(size_t{0}, n);
        return;
    }
    std::vector<std::thread> pool;
    for (size_t k = 0; k < pieces; k++) {
        const size_t b = n * k / pieces, e = n * (k + 1) / pieces;
        pool.emplace_back([=, &fn] { fn(b, e); });
    }
    for (std::thread &th : pool) th.join();
}

// Runs fn(j) for every j in [0, n) on up to `threads` threads, handing out
// one j at a time: for work whose cost differs widely from j to j.
template <class Fn> void parallel_each(size_t n, int threads, Fn fn) {
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t j; (j = next++) < n;) fn(j);
    };
    if (workers <= 1) {
        work();
        return;
    }
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; w++) pool.emplace_back(work);
    for (std::thread &th : pool) th.join();
}

// std::sort on pieces of v on their own threads, then pairwise merges.
template <class T> void parallel_sort(std::vector<T> &v, int threads) {
    const size_t pieces =
        std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), v.size() / 65536 + 1));
    std::vector<size_t> cut(pieces + 1);
    for (size_t k = 0; k <= pieces; k++) cut[k] = v.size() * k / pieces;
    parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) std::sort(v.begin() + cut[k], v.begin() + cut[k + 1]);
    });
    for (size_t width = 1; width < pieces; width *= 2) {
        const size_t merges = (pieces + 2 * width - 1) / (2 * width);
        parallel_for(merges, static_cast<int>(merges), [&](size_t b, size_t e) {
            for (size_t j = b; j < e; j++) {
                const size_t k = j * 2 * width;
                if (k + width >= pieces) continue;
                std::inplace_merge(v.begin() + cut[k], v.begin() + cut[k + width],
                                   v.begin() + cut[std::min(pieces, k + 2 * width)]);
            }
        });
    }
}

}  // namespace quorvel::detail

#endif
