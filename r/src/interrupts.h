// Ctrl-C in the kernels: R's interrupts are looked for on R's own thread,
// between pieces of work, at most kPeriod apart while the work goes on.
// Rcpp::checkUserInterrupt throws, so the kernels' vectors are freed and R
// signals the interrupt once the exception is back in Rcpp's wrapper.
#ifndef QUORVEL_R_INTERRUPTS_H
#define QUORVEL_R_INTERRUPTS_H

#include <Rcpp.h>

#include <quorvel/quorvel.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// How often a long call looks for an interrupt.
constexpr std::chrono::milliseconds kPeriod(20);

// Looks for an interrupt when kPeriod has passed since the last look.
class interrupt_check {
  public:
    void now() {
        const auto t = std::chrono::steady_clock::now();
        if (t - last_ < kPeriod) return;
        last_ = t;
        Rcpp::checkUserInterrupt();
    }

  private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A table computed on a thread of its own. On an interrupt R's thread
// returns at once and the computation ends on its own, keeping what it
// reads and writes (its copies of the counts) alive until then.
struct table_job {
    std::vector<int32_t> x, y;
    quorvel::table_options options;
    quorvel::table_result result;
    quorvel::status st = quorvel::status::ok;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;

    void run() {
        try {
            st = quorvel::compute_table(x.data(), y.data(), x.size(), options, &result);
        } catch (const std::bad_alloc &) {
            st = quorvel::status::out_of_memory;
        }
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        finished.notify_all();
    }
};

inline void run_interruptibly(const std::shared_ptr<table_job> &job) {
    std::thread worker;
    try {
        worker = std::thread([job] { job->run(); });
    } catch (const std::system_error &) {
        job->run();  // no thread to spare: here, uninterruptibly
        return;
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(job->lock);
            if (job->finished.wait_for(hold, kPeriod, [&] { return job->done; })) break;
        }
        try {
            Rcpp::checkUserInterrupt();
        } catch (...) {
            worker.detach();
            throw;
        }
    }
    worker.join();
}

#endif
