// fraction_row_iterations: betacf's iteration counts along a row of calls,
// with the terms' divisions replaced by multiplications by shared
// reciprocals, corrected to the same quotients.
//
// Each iteration of betacf_eval divides six times: two terms
//   t = ((b - m) m x) / ((2m + a)(2m + a - 1)),
//   t = (-(m + a)(m + a + b) x) / ((2m + a)(2m + a + 1)),
// two Lentz factors t / C and two reciprocals 1 / d. The divider, not the
// dependent chain, bounds the lanes' speed (fraction_iterations.h). The
// terms' denominators are G(j) = RN(j (j - 1)) with j = 2m + a (and G(j +
// 1) for the second), whole numbers formed exactly before the product is
// rounded: along a row, calls and iterations that meet the same j share
// G(j) and its reciprocal Y(j) = RN(1 / G(j)), formed once by the divider.
//
// The quotient N / G, with u = 2^-53, from Y = RN(1 / G) and Z = RN((1 - G
// Y) / G), formed once per j (1 - G Y is exact: an FMA's residual of a
// correctly rounded reciprocal):
//  1. Y + Z = (1 / G)(1 + e), |e| <= u^2 (Z is the rounded rest, |Z| <= u
//     / G).
//  2. q = RN(N Y + RN(N Z)) (one product, one fused multiply-add) lies
//     within half an ulp of a value within 2.1 u^2 |N / G| of N / G (N Z
//     is rounded by at most u |N Z| <= u^2 |N / G|): q is one of the two
//     doubles around N / G (a faithful quotient).
//  3. For a faithful q, N - G q is a double, so r = RN(N - G q) (a fused
//     multiply-add) is exact; and Markstein's theorem (P. W. Markstein,
//     IBM J. Res. Dev. 34, 1990; Muller et al., Handbook of Floating-Point
//     Arithmetic, on division by fused multiply-adds) gives, for Y within
//     half an ulp of 1 / G and a faithful q, RN(q + r Y) = RN(N / G).
// So t = RN(q + r Y) is the division's own result. The conditions hold on
// the rows this file takes (reciprocal_domain): whole a, b in [1, 2^32], x
// in [2^-900, 1], at most 4096 iterations. Then G is at least 6 and below
// 2^66, |N| below 2^70, and a nonzero N is at least x, so every residual
// (a multiple of 2^-106 |N| or coarser), Z and every reciprocal is a
// normal double. N = 0 (only b = m) gives +0 at every step, as the
// division does.
//
// The lanes of a vector are four neighbouring calls of the row, run in
// step: their j are equal (b steps) or consecutive (a steps), so their G
// and Y are one load. A vector runs until its slowest call stops; the rest
// of its lanes run on with their counts taken (neighbouring calls need
// nearly the same iterations: 3% more lane-iterations at the worst hump).
// All other operations are betacf_eval's, in its order, with no fusion.
#include "lib/special/fraction_row_iterations.h"

#include "lib/special/incomplete_beta.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_ROW_LANES 1
#endif

namespace quorvel::detail {

namespace {

std::vector<fraction_args> row_arguments(double a, double b, double x, row_step step, size_t n) {
    std::vector<fraction_args> args(n);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i);
        args[i] = step == row_step::a ? fraction_args{a + s, b, x} : fraction_args{a, b + s, x};
    }
    return args;
}

#ifdef QUORVEL_ROW_LANES

// betacf_eval's floor for Lentz factors.
constexpr double FPMIN = 1e-30;

// The rows whose quotients the proof above covers.
bool reciprocal_domain(double a, double b, double x, row_step step, size_t n, int maxit) {
    const double top = 0x1p32;
    const double steps = static_cast<double>(n);
    const double a_last = step == row_step::a ? a + steps : a;
    const double b_last = step == row_step::b ? b + steps : b;
    return n > 0 && maxit >= 1 && maxit <= 4096 && a >= 1 && b >= 1 && a_last <= top &&
           b_last <= top && a == std::floor(a) && b == std::floor(b) && x >= 0x1p-900 && x <= 1;
}

constexpr int WIDTH = 4;
// Vectors in flight, each waiting on its own chain of divisions: three ran
// the worst hump's rows in 0.94 of the time of two, and four in 1.01 of
// the time of three.
constexpr int GROUPS = 3;

#define ROW_TARGET __attribute__((target("avx2,fma")))

// RN(n / g) from y = RN(1 / g) and z, the rest of 1 / g (the proof at
// the top).
ROW_TARGET inline __m256d quotient(__m256d n, __m256d g, __m256d y, __m256d z) {
    const __m256d q = _mm256_fmadd_pd(n, y, _mm256_mul_pd(n, z));
    const __m256d r = _mm256_fnmadd_pd(g, q, n);
    return _mm256_fmadd_pd(r, y, q);
}

// The rest of 1 / g beyond y = RN(1 / g).
ROW_TARGET inline double reciprocal_rest(double g, double y) {
    const __m128d r = _mm_fnmadd_sd(_mm_set_sd(g), _mm_set_sd(y), _mm_set_sd(1));
    return _mm_cvtsd_f64(r) / g;
}

// RN(n / g) for one pair, through the same steps; for the tests.
ROW_TARGET double quotient_of(double n, double g) {
    const double y = 1 / g;
    const __m256d q = quotient(_mm256_set1_pd(n), _mm256_set1_pd(g), _mm256_set1_pd(y),
                               _mm256_set1_pd(reciprocal_rest(g, y)));
    return _mm256_cvtsd_f64(q);
}

// G, Y and Z (the rest of 1 / G) at the row's j, from j = a + 2 on; and
// where b is the same for the whole row, the first term's numerator
// ((b - m) m) x at each m from 1 on.
struct row_tables {
    const double *g, *y, *z, *n1;
};

// The constants of the lanes.
struct row_constants {
    __m256d one, x, sign, lane_steps;
};

// Four neighbouring calls of the row, run in one vector.
struct vector_state {
    __m256d a, b, S, m, C, D;
    __m256d trace;     // each lane's sum of d2, C1 and delta (finite unless a factor was 0)
    size_t first;      // the row index of lane 0
    int64_t index;     // where this iteration's G and Y are: j - j_first
    int64_t last;      // the index at m = maxit
    int64_t index0;    // the index at m = 1
    int finished;      // lanes whose count is taken (idle lanes included)
    bool busy;
};

// |v| < FPMIN ? FPMIN : v, as betacf_eval floors a Lentz factor. The
// factors floored in its loop are v = RN(1 + w) for a double w (w = t D or
// t / C), and such a v is 0 or at least 2^-53 in magnitude: for |w| < 1/2
// or w > 0, |1 + w| > 1/2; for w in [-2, -1/2] the sum is exact (Sterbenz)
// and a multiple of 2^-53; for w < -2, |1 + w| > 1. So the floor changes
// only v = 0 (either sign), to +FPMIN. The lanes skip it, and notice a 0
// from its trace, off the chain of dependent operations:
//  - while no factor is 0, every value stays far inside the doubles' range
//    (|t| < 2^43 on the rows taken, and a nonzero factor in the loop is at
//    least 2^-53, the first at least 2^-100: so the factors d are below
//    2^143, |C| below 2^96, |D| from 2^-143 to 2^100, and |delta| = |D C|
//    from 2^-196 to 2^196);
//  - a factor of 0 makes something infinite or not a number (the second
//    term t is never 0, as x > 0): d1 = 0 the next d2; C1 = 0 the next C
//    and delta; d2 = 0 delta; C = 0 the next iteration's C1.
// Each lane sums d2, C1 and delta over its iterations, a sum that stays
// finite (below 2^208) unless a factor was 0; a vector whose sums are not
// all finite at its end is counted again one call at a time
// (count_one_by_one).

// Starts the vector on the calls first .. first + 3 (those below n), or
// leaves it idle when there are none: its values then run on unread, at a
// fixed place in the tables.
template <bool STEP_A>
ROW_TARGET void start_vector(vector_state *s, const row_constants &k, double a0, double b0,
                             size_t first, size_t n, int maxit) {
    if (first >= n) {
        s->busy = false;
        s->finished = 0xf;
        s->index = 0;
        s->last = -1;
        s->index0 = 0;
        return;
    }
    s->first = first;
    s->busy = true;
    const int lanes = n - first >= WIDTH ? WIDTH : static_cast<int>(n - first);
    s->finished = 0xf & ~((1 << lanes) - 1);
    const __m256d i = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(first)), k.lane_steps);
    s->a = STEP_A ? _mm256_add_pd(_mm256_set1_pd(a0), i) : _mm256_set1_pd(a0);
    s->b = STEP_A ? _mm256_set1_pd(b0) : _mm256_add_pd(_mm256_set1_pd(b0), i);
    s->index = STEP_A ? static_cast<int64_t>(first) - 2 : -2;  // before m = 1
    s->last = s->index + 2 * static_cast<int64_t>(maxit);
    s->index0 = s->index + 2;
    s->S = _mm256_add_pd(s->a, s->b);
    const __m256d A1 = _mm256_add_pd(s->a, k.one);
    s->m = _mm256_setzero_pd();
    s->trace = _mm256_setzero_pd();
    s->C = k.one;
    __m256d d = _mm256_sub_pd(k.one, _mm256_div_pd(_mm256_mul_pd(s->S, k.x), A1));
    // The first factor is no sum of 1 and a double's product: floored as
    // betacf_eval floors it.
    const __m256d abs_d = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
    d = _mm256_blendv_pd(d, _mm256_set1_pd(FPMIN),
                         _mm256_cmp_pd(abs_d, _mm256_set1_pd(FPMIN), _CMP_LT_OQ));
    s->D = _mm256_div_pd(k.one, d);
}

// G or Y for the four lanes at table place i.
template <bool STEP_A> ROW_TARGET inline __m256d load(const double *table, int64_t i) {
    return STEP_A ? _mm256_loadu_pd(table + i) : _mm256_broadcast_sd(table + i);
}

// One iteration of betacf_eval in every lane of a vector whose state is
// s, with its running values m, C and D in the caller's registers. newly:
// the lanes that stop at it and have no count yet; zero: those that met a
// factor of 0 (bit masks). (A macro, not a function: vectors passed by
// value would leave the instruction set.)
#define ROW_ITERATE(STEP_A, s, m, C, D, trace, events)                                             \
    do {                                                                                      \
        (s).index += (s).busy ? 2 : 0;                                                        \
        m = _mm256_add_pd(m, k.one);                                                          \
        const int64_t i_ = (s).index;                                                         \
        /* t = ((b - m) m x) / G(j); the numerator is the row's when b is */                  \
        const __m256d n1_ =                                                                   \
            STEP_A ? _mm256_broadcast_sd(tables.n1 + (i_ - (s).index0) / 2)                   \
                   : _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd((s).b, m), m), k.x);           \
        __m256d t_ = quotient(n1_, load<STEP_A>(tables.g, i_), load<STEP_A>(tables.y, i_),    \
                              load<STEP_A>(tables.z, i_));                                    \
        const __m256d d1_ = _mm256_add_pd(k.one, _mm256_mul_pd(t_, D));                       \
        const __m256d C1_ = _mm256_add_pd(k.one, _mm256_div_pd(t_, C));                       \
        D = _mm256_div_pd(k.one, d1_);                                                        \
        /* t = ((-(m + a)) (m + S) x) / G(j + 1) */                                           \
        const __m256d minus_ma_ = _mm256_xor_pd(_mm256_add_pd(m, (s).a), k.sign);             \
        t_ = quotient(_mm256_mul_pd(_mm256_mul_pd(minus_ma_, _mm256_add_pd(m, (s).S)), k.x),   \
                      load<STEP_A>(tables.g, i_ + 1), load<STEP_A>(tables.y, i_ + 1),         \
                      load<STEP_A>(tables.z, i_ + 1));                                        \
        const __m256d d2_ = _mm256_add_pd(k.one, _mm256_mul_pd(t_, D));                       \
        C = _mm256_add_pd(k.one, _mm256_div_pd(t_, C1_));                                     \
        D = _mm256_div_pd(k.one, d2_);                                                        \
        /* |delta - 1| < EPS: delta is exactly 1 (delta - 1 is exact from  */                 \
        /* 1/2 to 2, and at least 1/2 from 0 elsewhere) */                                    \
        const __m256d delta_ = _mm256_mul_pd(D, C);                                           \
        trace = _mm256_add_pd(trace, _mm256_add_pd(_mm256_add_pd(d2_, C1_), delta_));         \
        const __m256d stops_ = _mm256_cmp_pd(delta_, k.one, _CMP_EQ_OQ);                      \
        events = ((s).index == (s).last ? 0xf : _mm256_movemask_pd(stops_)) & ~(s).finished;   \
    } while (0)

// Counts the calls of a vector one at a time, as betacf_eval does (after
// a factor of 0, which the lanes do not floor).
void count_one_by_one(const vector_state &s, double a0, double b0, double x, bool step_a,
                      size_t n, int maxit, int *iterations) {
    for (size_t r = s.first; r < s.first + WIDTH && r < n; r++) {
        const double i = static_cast<double>(r);
        double f;
        int count;
        const status st = step_a ? betacf_eval(a0 + i, b0, x, &f, &count, maxit)
                                 : betacf_eval(a0, b0 + i, x, &f, &count, maxit);
        iterations[r] = st == status::ok ? count : maxit + 1;
    }
}

// The kernel for a row; STEP_A: a steps (the lanes' j are consecutive),
// else b does (their j are equal).
template <bool STEP_A>
ROW_TARGET void row_kernel(double a0, double b0, double x, size_t n, int maxit,
                           const row_tables &tables, int *iterations) {
    const row_constants k{_mm256_set1_pd(1),
                          _mm256_set1_pd(x),
                          _mm256_set1_pd(-0.0),
                          _mm256_set_pd(3, 2, 1, 0)};
    vector_state v[GROUPS];
    size_t next = 0;
    int busy = 0;
    for (int g = 0; g < GROUPS; g++, next += WIDTH) {
        start_vector<STEP_A>(&v[g], k, a0, b0, next, n, maxit);
        busy += v[g].busy;
    }
    while (busy > 0) {
        int events[GROUPS];
        // The running values in locals, which stay in registers until some
        // lane stops.
        __m256d m[GROUPS], C[GROUPS], D[GROUPS], trace[GROUPS];
        for (int g = 0; g < GROUPS; g++)
            m[g] = v[g].m, C[g] = v[g].C, D[g] = v[g].D, trace[g] = v[g].trace;
        for (;;) {
            int any = 0;
#pragma GCC unroll 4
            for (int g = 0; g < GROUPS; g++) {
                ROW_ITERATE(STEP_A, v[g], m[g], C[g], D[g], trace[g], events[g]);
                any |= events[g];
            }
            if (any != 0) break;
        }
        for (int g = 0; g < GROUPS; g++)
            v[g].m = m[g], v[g].C = C[g], v[g].D = D[g], v[g].trace = trace[g];
        for (int g = 0; g < GROUPS; g++) {
            vector_state &s = v[g];
            if (events[g] == 0) continue;
            alignas(32) double dl[WIDTH], cl[WIDTH], ml[WIDTH];
            _mm256_store_pd(dl, s.D);
            _mm256_store_pd(cl, s.C);
            _mm256_store_pd(ml, s.m);
            for (int l = 0; l < WIDTH; l++) {
                if (!(events[g] >> l & 1)) continue;
                const bool converged = dl[l] * cl[l] == 1;
                iterations[s.first + l] = converged ? static_cast<int>(ml[l]) : maxit + 1;
            }
            s.finished |= events[g];
            if (s.finished == 0xf) {
                alignas(32) double tl[WIDTH];
                _mm256_store_pd(tl, s.trace);
                bool finite = true;
                for (int l = 0; l < WIDTH; l++) finite = finite && std::isfinite(tl[l]);
                if (!finite) count_one_by_one(s, a0, b0, x, STEP_A, n, maxit, iterations);
                busy--;
                start_vector<STEP_A>(&s, k, a0, b0, next, n, maxit);
                busy += s.busy;
                next += WIDTH;
            }
        }
    }
}
#undef ROW_ITERATE

// The tables for a row: G, Y and Z at every j its calls meet, j = a + 2 ..
// the last a + 2 maxit + 1 (and up to three idle lanes' further a).
ROW_TARGET void row_by_reciprocals(double a, double b, double x, row_step step, size_t n,
                                   int maxit, int *iterations) {
    const size_t a_steps = step == row_step::a ? n + WIDTH : 0;
    const size_t size = a_steps + 2 * static_cast<size_t>(maxit) + 2;
    std::vector<double> g(size), y(size), z(size);
    for (size_t i = 0; i < size; i++) {
        const double j = a + 2 + static_cast<double>(i);
        g[i] = j * (j - 1);
        y[i] = 1 / g[i];
        z[i] = reciprocal_rest(g[i], y[i]);
    }
    std::vector<double> n1(step == row_step::a ? static_cast<size_t>(maxit) : 0);
    for (size_t i = 0; i < n1.size(); i++) {
        const int m = static_cast<int>(i) + 1;
        n1[i] = ((b - m) * m) * x;
    }
    const row_tables tables{g.data(), y.data(), z.data(), n1.data()};
    if (step == row_step::a)
        row_kernel<true>(a, b, x, n, maxit, tables, iterations);
    else
        row_kernel<false>(a, b, x, n, maxit, tables, iterations);
}

bool has_row_lanes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#endif

}  // namespace

void fraction_row_iterations_divided(double a, double b, double x, row_step step, size_t n,
                                     int maxit, int *iterations) {
    const std::vector<fraction_args> args = row_arguments(a, b, x, step, n);
    fraction_iterations(args.data(), n, maxit, iterations);
}

bool fraction_row_uses_reciprocals(double a, double b, double x, row_step step, size_t n,
                                   int maxit) {
#ifdef QUORVEL_ROW_LANES
    return has_row_lanes() && reciprocal_domain(a, b, x, step, n, maxit);
#else
    (void)a, (void)b, (void)x, (void)step, (void)n, (void)maxit;
    return false;
#endif
}

void fraction_row_iterations(double a, double b, double x, row_step step, size_t n, int maxit,
                             int *iterations) {
#ifdef QUORVEL_ROW_LANES
    if (fraction_row_uses_reciprocals(a, b, x, step, n, maxit))
        return row_by_reciprocals(a, b, x, step, n, maxit, iterations);
#endif
    fraction_row_iterations_divided(a, b, x, step, n, maxit, iterations);
}

bool quotients_by_reciprocal(const double *num, const double *den, size_t n, double *q) {
#ifdef QUORVEL_ROW_LANES
    if (!has_row_lanes()) return false;
    for (size_t i = 0; i < n; i++) q[i] = quotient_of(num[i], den[i]);
    return true;
#else
    (void)num, (void)den, (void)n, (void)q;
    return false;
#endif
}

}  // namespace quorvel::detail
