// fraction_iterations: betacf's iteration counts, several calls side by
// side. The lanes are vectors of the compiler's vector extension; on
// x86-64 the same code is compiled a second time for AVX (wider lanes, no
// fused operations) and chosen when the processor has it. Both give the
// counts of betacf_eval exactly: every lane rounds each operation as the
// scalar code does (IEEE arithmetic, -ffp-contract=off).
#include "lib/special/fraction_iterations.h"

#include <cmath>
#include <cstdint>

namespace quorvel::detail {

namespace {

// betacf_eval's floor for Lentz factors and its stopping bound.
constexpr double FPMIN = 1e-30;
constexpr double EPS = 3e-30;
constexpr int64_t SIGN_BIT = INT64_MIN;

// Four lanes a vector, two vectors in flight: a call waits on its
// divisions, and two groups keep the divider busy (bench/interval_worst_case
// measures the rate).
constexpr int WIDTH = 4;
constexpr int GROUPS = 2;
typedef double lanes __attribute__((vector_size(WIDTH * sizeof(double))));
typedef int64_t mask __attribute__((vector_size(WIDTH * sizeof(double))));

#define splat(v) (lanes{} + static_cast<double>(v))
#define splat_mask(v) (mask{} + static_cast<int64_t>(v))

#define KERNEL_NAME iterations_generic
#define KERNEL_TARGET
#include "lib/special/fraction_iterations_kernel.inc"
#undef KERNEL_NAME
#undef KERNEL_TARGET

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_AVX_LANES 1
#define KERNEL_NAME iterations_avx
#define KERNEL_TARGET __attribute__((target("avx")))
#include "lib/special/fraction_iterations_kernel.inc"
#undef KERNEL_NAME
#undef KERNEL_TARGET
#endif

}  // namespace

void fraction_iterations(const fraction_args *args, size_t n, int maxit, int *iterations) {
#ifdef QUORVEL_AVX_LANES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) return iterations_avx(args, n, maxit, iterations);
#endif
    iterations_generic(args, n, maxit, iterations);
}

void fraction_iterations_portable(const fraction_args *args, size_t n, int maxit,
                                  int *iterations) {
    iterations_generic(args, n, maxit, iterations);
}

}  // namespace quorvel::detail
