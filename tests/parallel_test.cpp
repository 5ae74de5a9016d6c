// Splitting work over threads when threads cannot be had or the work
// throws: the work is still done, in full, and the exception reaches the
// caller once every thread has ended.
#include "util/parallel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <new>
#include <stdexcept>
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
    }
}

}  // namespace
