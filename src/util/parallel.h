// Splitting work over threads: contiguous pieces, one thread each.
//
// When a thread cannot be started (a process or memory limit), its share
// runs on the calling thread instead: the work is done, only more slowly.
// An exception thrown by the work on any thread (std::bad_alloc) is
// passed to the caller once every thread has ended.
#ifndef QUORVEL_PARALLEL_H
#define QUORVEL_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel::detail {

namespace parallel_detail {

// The first exception thrown by the work, kept to be thrown again.
struct first_failure {
    std::mutex lock;
    std::exception_ptr error;  // read once the threads have ended
    std::atomic<bool> failed{false};
    template <class Fn> void run(Fn &&fn) noexcept {
        try {
            fn();
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    }
};

// Starts task() on a new thread, or returns false when none can be had.
template <class Task> bool start(std::vector<std::thread> *pool, Task task) {
    try {
        pool->emplace_back(task);
        return true;
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace parallel_detail

// Runs fn(begin, end) over [0, n) in up to `threads` contiguous pieces.
template <class Fn> void parallel_for(size_t n, int threads, Fn fn) {
    const size_t pieces = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), std::max<size_t>(n, 1));
    if (pieces <= 1) {
        fn(size_t{0}, n);
        return;
    }
    parallel_detail::first_failure failure;
    std::vector<std::thread> pool;
    std::vector<size_t> here;  // pieces no thread could be started for
    for (size_t k = 0; k < pieces; k++) {
        const size_t b = n * k / pieces, e = n * (k + 1) / pieces;
        if (!parallel_detail::start(&pool, [=, &fn, &failure] { failure.run([&] { fn(b, e); }); }))
            here.push_back(k);
    }
    for (size_t k : here) failure.run([&] { fn(n * k / pieces, n * (k + 1) / pieces); });
    for (std::thread &th : pool) th.join();
    if (failure.error) std::rethrow_exception(failure.error);
}

// Runs fn(j) for every j in [0, n) on up to `threads` threads, handing out
// one j at a time: for work whose cost differs widely from j to j.
template <class Fn> void parallel_each(size_t n, int threads, Fn fn) {
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n);
    std::atomic<size_t> next{0};
    parallel_detail::first_failure failure;
    auto work = [&] {
        failure.run([&] {
            for (size_t j; (j = next++) < n;) fn(j);
        });
        if (failure.failed) next = n;  // the others stop too
    };
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (size_t w = 1; w < workers; w++)
            if (!parallel_detail::start(&pool, work)) break;
        work();  // the calling thread works too
        for (std::thread &th : pool) th.join();
    }
    if (failure.error) std::rethrow_exception(failure.error);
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
