// Splitting work over threads: contiguous pieces, one a thread, or many
// pieces handed out one at a time.
//
// The threads are kept from one call to the next (starting eight costs
// about 0.4 ms, and a table's run makes some twenty calls): a process has
// one pool of them, started as calls first need them. A call made while
// the pool is in use (from another thread, or from within the work of a
// call) starts threads of its own instead.
//
// When a thread cannot be started (a process or memory limit), its share
// runs on the calling thread instead: the work is done, only more slowly.
// An exception thrown by the work on any thread (std::bad_alloc) is
// passed to the caller once every thread has ended.
#ifndef QUORVEL_PARALLEL_H
#define QUORVEL_PARALLEL_H

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// Tasks 0, 1, ... handed out one at a time to the caller (worker 0) and
// to up to `helpers` of the pool's threads (workers 1, 2, ... in the order
// they join).
class worker_pool {
  public:
    using task_fn = void (*)(void *context, size_t k, size_t worker);  // must not throw

    // The process's pool, held for one call; nullptr while it is in use.
    // (A child process made by fork has none of its parent's threads: it
    // starts a pool of its own.)
    static worker_pool *acquire() {
        static std::mutex guard;
        static worker_pool *pool = nullptr;  // kept until the process ends
        std::lock_guard<std::mutex> hold(guard);
        if (!pool || pool->pid_ != getpid()) pool = new worker_pool();
        bool free = false;
        return pool->busy_.compare_exchange_strong(free, true) ? pool : nullptr;
    }
    void release() { busy_ = false; }

    // Runs fn(context, k, worker) for every k in [0, tasks); returns once
    // all are done.
    void run(size_t tasks, size_t helpers, task_fn fn, void *context) {
        while (threads_.size() < helpers && start(&threads_, [this] { work(); })) {
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            fn_ = fn;
            context_ = context;
            tasks_ = tasks;
            next_ = 0;
            done_ = 0;
            room_ = std::min(helpers, threads_.size());
            workers_ = 0;
            generation_++;
        }
        wake_.notify_all();
        size_t mine = 0;
        for (size_t k; (k = next_++) < tasks;) {
            fn(context, k, 0);
            mine++;
        }
        std::unique_lock<std::mutex> hold(lock_);
        done_ += mine;
        finished_.wait(hold, [&] { return done_ == tasks_ && joined_ == 0; });
        room_ = 0;  // a thread waking late joins no more
        fn_ = nullptr;
    }

  private:
    worker_pool() : pid_(getpid()) {}

    void work() {
        uint64_t seen = 0;
        for (;;) {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [&] { return generation_ != seen; });
            seen = generation_;
            if (room_ == 0 || !fn_) continue;
            room_--;
            joined_++;
            const size_t me = ++workers_;
            const task_fn fn = fn_;
            void *const context = context_;
            const size_t tasks = tasks_;
            hold.unlock();
            size_t mine = 0;
            for (size_t k; (k = next_++) < tasks;) {
                fn(context, k, me);
                mine++;
            }
            hold.lock();
            done_ += mine;
            joined_--;
            if (done_ == tasks_ && joined_ == 0) finished_.notify_one();
        }
    }

    const pid_t pid_;
    std::atomic<bool> busy_{false};  // a call is using the pool
    std::mutex lock_;  // guards what follows but next_
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;  // never ended: they wait for work
    uint64_t generation_ = 0;           // one more for each call
    task_fn fn_ = nullptr;
    void *context_ = nullptr;
    size_t tasks_ = 0, done_ = 0;
    size_t room_ = 0;    // threads that may still join this call
    size_t joined_ = 0;  // threads working on it
    size_t workers_ = 0; // threads that joined it
    std::atomic<size_t> next_{0};
};

// Runs task(k, worker) for k in [0, tasks) on the calling thread (worker
// 0) and up to `helpers` others (1 to helpers), the pool's where it is free.
template <class Task> void run_tasks(size_t tasks, size_t helpers, Task &task) {
    if (worker_pool *pool = worker_pool::acquire()) {
        struct release_at_end {
            worker_pool *p;
            ~release_at_end() { p->release(); }
        } release{pool};
        pool->run(tasks, helpers, [](void *c, size_t k, size_t w) { (*static_cast<Task *>(c))(k, w); },
                  &task);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&](size_t worker) {
        for (size_t k; (k = next++) < tasks;) task(k, worker);
    };
    std::vector<std::thread> own;
    for (size_t w = 1; w <= helpers; w++)
        if (!start(&own, [&work, w] { work(w); })) break;
    work(0);
    for (std::thread &th : own) th.join();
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
    auto piece = [&](size_t k, size_t) { failure.run([&] { fn(n * k / pieces, n * (k + 1) / pieces); }); };
    parallel_detail::run_tasks(pieces, pieces - 1, piece);
    if (failure.error) std::rethrow_exception(failure.error);
}

// Runs fn(j) for every j in [0, n) on up to `threads` threads, handing out
// one j at a time: for work whose cost differs widely from j to j.
template <class Fn> void parallel_each(size_t n, int threads, Fn fn) {
    const size_t workers = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), n);
    parallel_detail::first_failure failure;
    // After a failure the rest is skipped.
    auto one = [&](size_t j, size_t) {
        if (!failure.failed) failure.run([&] { fn(j); });
    };
    if (workers <= 1) {
        for (size_t j = 0; j < n && !failure.failed; j++) one(j, 0);
    } else {
        parallel_detail::run_tasks(n, workers - 1, one);
    }
    if (failure.error) std::rethrow_exception(failure.error);
}

// Runs fn(worker, begin, end) over [0, n) in pieces of about n / (8
// threads) items (256 to 16384), handed out one at a time to up to
// `threads` threads: a thread held up (by other work on the machine) takes
// fewer. worker, from 0 to threads - 1, tells the threads apart, for
// state each keeps across its pieces.
template <class Fn> void parallel_chunks(size_t n, int threads, Fn fn) {
    const size_t t = static_cast<size_t>(std::max(threads, 1));
    const size_t chunk = std::min<size_t>(16384, std::max<size_t>(256, n / (8 * t)));
    const size_t pieces = (n + chunk - 1) / chunk;
    const size_t workers = std::min(t, pieces);
    if (workers <= 1) {
        fn(size_t{0}, size_t{0}, n);
        return;
    }
    parallel_detail::first_failure failure;
    auto piece = [&](size_t k, size_t w) {
        if (!failure.failed) failure.run([&] { fn(w, k * chunk, std::min(n, (k + 1) * chunk)); });
    };
    parallel_detail::run_tasks(pieces, workers - 1, piece);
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
