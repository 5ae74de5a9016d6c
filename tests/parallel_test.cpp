// Splitting work over threads when threads cannot be had or the work
// throws: the work is still done, in full, and the exception reaches the
// caller once every thread has ended. The threads kept from call to call
// serve calls made at once, calls within calls, and a forked child.
#include "util/parallel.h"

#include <gtest/gtest.h>
#include <quorvel/quorvel.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quorvel::detail;

namespace {

// The process's address space now, in bytes (the first field of statm).
long address_space() {
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * 4096;
}

// With room for a few threads' stacks at most, every piece and every j is
// still done, once.
TEST(Parallel, ThreadsThatCannotStartLeaveTheirWorkToTheCaller) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' reserved address space leaves no room for a limit";
#endif
    const size_t n = 4096;
    std::vector<int> pieces(n, 0), each(n, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    const long now = address_space();
    ASSERT_GT(now, 0);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(now + (24L << 20));  // about two 8 MiB stacks
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    bool threw = false;
    try {
        parallel_for(n, 256, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) pieces[i]++;
        });
        parallel_each(n, 256, [&](size_t j) { each[j]++; });
    } catch (...) {
        threw = true;
    }
    setrlimit(RLIMIT_AS, &before);
    EXPECT_FALSE(threw);
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(pieces[i], 1) << i;
        ASSERT_EQ(each[i], 1) << i;
    }
}

// An exception in any piece, on any thread, reaches the caller.
TEST(Parallel, ExceptionsReachTheCaller) {
    for (int threads : {1, 4}) {
        EXPECT_THROW(parallel_for(100, threads,
                                  [](size_t b, size_t e) {
                                      for (size_t i = b; i < e; i++)
                                          if (i == 77) throw std::bad_alloc();
                                  }),
                     std::bad_alloc);
        EXPECT_THROW(parallel_each(100, threads,
                                   [](size_t j) {
                                       if (j == 33) throw std::runtime_error("j");
                                   }),
                     std::runtime_error);
        EXPECT_THROW(parallel_chunks(100000, threads,
                                     [](size_t, size_t b, size_t e) {
                                         if (b <= 77777 && 77777 < e) throw std::bad_alloc();
                                     }),
                     std::bad_alloc);
    }
}

// Calls in a row with different thread counts use no more threads than
// asked for; pieces handed out one at a time are each done once; calls from two threads at once and calls from within a call's
// work (on the calling thread and on the others) each do all their work
// once.
TEST(Parallel, KeptThreadsServeEveryCall) {
    for (int threads : {2, 8, 3, 1, 8}) {
        std::mutex lock;
        std::set<std::thread::id> seen;
        std::vector<int> done(400, 0);
        parallel_each(done.size(), threads, [&](size_t j) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
            done[j]++;
        });
        EXPECT_LE(seen.size(), static_cast<size_t>(threads));
        EXPECT_GT(seen.size(), threads > 1 ? 1u : 0u);
        EXPECT_EQ(std::count(done.begin(), done.end(), 1), 400);
    }
    // Pieces handed out one at a time: each item once, each worker's state
    // its own (a plain count a worker, as a cache would be).
    for (int threads : {1, 3, 8}) {
        for (size_t n : {size_t{0}, size_t{100}, size_t{300000}}) {
            std::vector<int> done(n, 0);
            std::vector<size_t> mine(static_cast<size_t>(threads), 0);
            std::mutex lock;
            std::vector<std::set<std::thread::id>> runs_on(mine.size());
            parallel_chunks(n, threads, [&](size_t worker, size_t b, size_t e) {
                ASSERT_LT(worker, mine.size());
                {
                    std::lock_guard<std::mutex> hold(lock);
                    runs_on[worker].insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                mine[worker] += e - b;
                for (size_t i = b; i < e; i++) done[i]++;
            });
            for (const auto &ids : runs_on) EXPECT_LE(ids.size(), 1u) << threads;
            EXPECT_EQ(static_cast<size_t>(std::count(done.begin(), done.end(), 1)), n);
            size_t total = 0;
            for (size_t m : mine) total += m;
            EXPECT_EQ(total, n) << threads;
        }
    }
    std::vector<std::atomic<int>> cells(2 * 64 * 64);
    auto nested = [&](size_t half) {
        for (int round = 0; round < 50; round++)
            parallel_for(64, 8, [&](size_t b, size_t e) {
                for (size_t i = b; i < e; i++)
                    parallel_for(64, 4, [&](size_t c, size_t d) {
                        for (size_t k = c; k < d; k++) cells[(half * 64 + i) * 64 + k]++;
                    });
            });
    };
    std::thread other(nested, 1);
    nested(0);
    other.join();
    for (size_t i = 0; i < cells.size(); i++) ASSERT_EQ(cells[i].load(), 50) << i;
}

// A child made by fork while the parent keeps threads has none of them:
// its own calls start threads of their own (the work is spread) and finish.
TEST(Parallel, ForkedChildFinishesItsWork) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator can hang or refuse threads in a child forked from "
                    "a process with threads (glibc's malloc, which the program uses, does not)";
#endif
    parallel_for(16, 8, [](size_t, size_t) {});  // the parent's threads started
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a child stuck waiting for its parent's threads ends here
        std::atomic<int> sum{0};
        parallel_for(1000, 8, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) sum += static_cast<int>(i);
        });
        std::mutex lock;
        std::set<std::thread::id> seen;
        parallel_each(64, 8, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
        });
        _exit(sum == 999 * 1000 / 2 && seen.size() > 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

// The public entries (the front ends' way to the pool) do every piece and
// every j once and pass the work's exception on.
TEST(Parallel, PublicEntriesDoAllTheWorkAndPassExceptionsOn) {
    for (int threads : {1, 3, 8}) {
        const size_t n = 1000;
        std::vector<std::atomic<int>> pieces(n), each(n);
        quorvel::parallel_for(n, threads, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; i++) pieces[i]++;
        });
        quorvel::parallel_each(n, threads, [&](size_t j) { each[j]++; });
        for (size_t i = 0; i < n; i++) {
            ASSERT_EQ(pieces[i], 1) << i << " at " << threads;
            ASSERT_EQ(each[i], 1) << i << " at " << threads;
        }
        EXPECT_THROW(quorvel::parallel_for(n, threads,
                                           [](size_t b, size_t e) {
                                               if (b <= 600 && 600 < e) throw std::bad_alloc();
                                           }),
                     std::bad_alloc);
        EXPECT_THROW(quorvel::parallel_each(n, threads,
                                            [](size_t j) {
                                                if (j == 5) throw std::runtime_error("j");
                                            }),
                     std::runtime_error);
    }
}
