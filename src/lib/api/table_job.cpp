// A table on a thread of its own while the caller looks for interrupts.
#include <quorvel/quorvel.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace quorvel {

namespace {

// What the worker and the waiting thread share; the worker keeps it alive
// after a caller that gave up has gone.
struct job_state {
    std::shared_ptr<table_job> job;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

void compute(table_job &job) {
    try {
        job.st = compute_table(job.x.data(), job.y.data(), job.x.size(), job.options, &job.result);
    } catch (const std::bad_alloc &) {
        job.st = status::out_of_memory;
    }
}

}  // namespace

bool run_interruptibly(const std::shared_ptr<table_job> &job, int period_ms,
                       const std::function<bool()> &interrupted) {
    auto state = std::make_shared<job_state>();
    state->job = job;
    std::thread worker;
    try {
        worker = std::thread([state] {
            compute(*state->job);
            std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->finished.notify_all();
        });
    } catch (const std::system_error &) {
        compute(*job);  // no thread to spare: here, uninterruptibly
        return true;
    }
    const auto period = std::chrono::milliseconds(period_ms);
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(state->lock);
            if (state->finished.wait_for(hold, period, [&] { return state->done; })) break;
        }
        bool stop;
        try {
            stop = interrupted();
        } catch (...) {
            worker.detach();
            throw;
        }
        if (stop) {
            worker.detach();
            return false;
        }
    }
    worker.join();
    return true;
}

}  // namespace quorvel
