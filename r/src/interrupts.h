// Ctrl-C in the kernels: R's interrupts are looked for on R's own thread,
// between pieces of work, at most kPeriod apart while the work goes on.
// Rcpp::checkUserInterrupt throws, so the kernels' vectors are freed and R
// signals the interrupt once the exception is back in Rcpp's wrapper.
#ifndef QUORVEL_R_INTERRUPTS_H
#define QUORVEL_R_INTERRUPTS_H

#include <Rcpp.h>

#include <quorvel/quorvel.hpp>

#include <chrono>
#include <memory>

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

// A table computed on a thread of its own while R's thread looks for an
// interrupt; on one, R's thread returns at once (checkUserInterrupt throws)
// and the computation ends on its own.
inline void run_interruptibly(const std::shared_ptr<quorvel::table_job> &job) {
    quorvel::run_interruptibly(job, static_cast<int>(kPeriod.count()), [] {
        Rcpp::checkUserInterrupt();
        return false;
    });
}

#endif
