// fraction_iterations: betacf's iteration counts, several calls side by
// side. The lanes are vectors of the compiler's vector extension; on
// x86-64 the same code is compiled again for AVX and for AVX2 (wider lanes
// and, with AVX2, whole-width integer masks; no fused operations: neither
// target enables FMA, and -ffp-contract=off forbids contraction) and the
// widest the processor has is chosen at run time. All give the counts of
// betacf_eval exactly: every lane rounds each operation as the scalar code
// does (IEEE arithmetic).
#include "lib/special/fraction_iterations.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quorvel::detail {

namespace {

// betacf_eval's floor for Lentz factors and its stopping bound.
constexpr double FPMIN = 1e-30;
constexpr double EPS = 3e-30;
constexpr int64_t SIGN_BIT = INT64_MIN;

// Four lanes a vector, two or three vectors in flight (KERNEL_GROUPS): a
// call waits on its divisions, and more groups keep the divider busy where
// the registers hold them (bench/interval_worst_case measures the rate:
// AVX2 with three groups ran the worst hump in 0.92 of the time of AVX with
// two).
constexpr int WIDTH = 4;
typedef double lanes __attribute__((vector_size(WIDTH * sizeof(double))));
typedef int64_t mask __attribute__((vector_size(WIDTH * sizeof(double))));

#define splat(v) (lanes{} + static_cast<double>(v))
#define splat_mask(v) (mask{} + static_cast<int64_t>(v))

#define KERNEL_NAME iterations_generic
#define KERNEL_TARGET
#define KERNEL_GROUPS 2
#include "lib/special/fraction_iterations_kernel.inc"
#undef KERNEL_NAME
#undef KERNEL_TARGET
#undef KERNEL_GROUPS

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_AVX_LANES 1
#define KERNEL_NAME iterations_avx
#define KERNEL_TARGET __attribute__((target("avx")))
#define KERNEL_MOVEMASK(v) __builtin_ia32_movmskpd256(reinterpret_cast<lanes>(v))
#define KERNEL_GROUPS 2
#include "lib/special/fraction_iterations_kernel.inc"
#undef KERNEL_NAME
#undef KERNEL_TARGET
#undef KERNEL_GROUPS
#undef KERNEL_MOVEMASK
#define KERNEL_NAME iterations_avx2
#define KERNEL_TARGET __attribute__((target("avx2")))
#define KERNEL_MOVEMASK(v) __builtin_ia32_movmskpd256(reinterpret_cast<lanes>(v))
#define KERNEL_GROUPS 3
#include "lib/special/fraction_iterations_kernel.inc"
#undef KERNEL_NAME
#undef KERNEL_TARGET
#undef KERNEL_GROUPS
#undef KERNEL_MOVEMASK
#endif

}  // namespace

void fraction_iterations(const fraction_args *args, size_t n, int maxit, int *iterations) {
#ifdef QUORVEL_AVX_LANES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return iterations_avx2(args, n, maxit, iterations);
    if (__builtin_cpu_supports("avx")) return iterations_avx(args, n, maxit, iterations);
#endif
    iterations_generic(args, n, maxit, iterations);
}

void fraction_iterations_portable(const fraction_args *args, size_t n, int maxit,
                                  int *iterations) {
    iterations_generic(args, n, maxit, iterations);
}

bool fraction_iterations_in(const char *lanes_name, const fraction_args *args, size_t n,
                            int maxit, int *iterations) {
    const std::string_view name(lanes_name);
    if (name == "portable") return iterations_generic(args, n, maxit, iterations), true;
#ifdef QUORVEL_AVX_LANES
    __builtin_cpu_init();
    if (name == "avx" && __builtin_cpu_supports("avx"))
        return iterations_avx(args, n, maxit, iterations), true;
    if (name == "avx2" && __builtin_cpu_supports("avx2"))
        return iterations_avx2(args, n, maxit, iterations), true;
#endif
    return false;
}

}  // namespace quorvel::detail
