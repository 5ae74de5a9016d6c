// The interval scan: the step-by-step definition, and a fast search that
// finds the same bounds.
//
// In exact arithmetic L(k) increases and U(k) decreases with k, so each
// crossing of the threshold could be found by bisection. The computed tails
// carry rounding error, though, and where neighbouring values differ by less
// than that error the first computed crossing depends on the rounding. The
// fast scan therefore trusts monotonicity only through certificates: an
// evaluated tail and the error bound of tail_bound.h give an interval for the
// exact value, which bounds the exact values on one side of it, which in turn
// bound the values betai can compute there. Steps that a certificate covers
// are skipped; where none does, the scan evaluates step by step, as the
// definition does.
#include "lib/scan/interval_scan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/special/fraction_iterations.h"
#include "lib/special/fraction_row_iterations.h"
#include "lib/special/tail_bound.h"
#include "lib/scan/tails.h"

namespace quorvel::detail {

namespace {

constexpr int64_t KMAX = INT32_MAX;

// Calls near the branch switch of betai that need more iterations than this
// mean arguments where some unevaluated call could fail to converge; the
// scan then evaluates every call around the switch (check_hump).
// bench/convergence_study measures the margins.
constexpr int ITERATION_LIMIT = 360;

// Where a probe needs more: the calls are checked one by one outwards from
// the switch until this many k in a row need at most HUMP_EDGE iterations.
constexpr int HUMP_EDGE = 300;
constexpr int HUMP_CLEAR = 64;

// The hump is checked in pieces of this many k per side, alternately below
// and above its centre, so that a failure near the centre (where they are
// likeliest) ends the check early; the pieces grow to the largest size.
constexpr int64_t HUMP_PIECE_FIRST = 256;
constexpr int64_t HUMP_PIECE_MOST = 8192;

// Steps taken one by one before the search starts.
constexpr int64_t FIRST_STEPS = 64;

// Absolute slack for long double arithmetic on values up to 1.
constexpr long double SLOP = 0x1p-60L;

scan_result failed(status s) { return scan_result{-1, -1, s}; }
scan_result bounds(int64_t lower, int64_t upper) {
    return scan_result{static_cast<int32_t>(lower), static_cast<int32_t>(upper), status::ok};
}

// The definition's steps k = 0 .. last. True, with *result, when the walk
// ends within them (U below the threshold, a failed call, or k = INT32_MAX
// passed); *lower is the last k so far whose L was below the threshold.
bool walk(const tail_model &m, int32_t x, double significance, double p, int32_t last,
          int32_t *lower, scan_result *result) {
    auto ends = [result](scan_result r) {
        *result = r;
        return true;
    };
    *lower = -1;
    for (int32_t k = 0;; k++) {
        const beta_result L = m.lower(m.context, x, k, p);
        if (L.status != status::ok) return ends(failed(L.status));
        const beta_result U = m.upper(m.context, x, k, p);
        if (U.status != status::ok) return ends(failed(U.status));
        if (significance / 2.0 > L.value) *lower = k;
        if (significance / 2.0 > U.value) return ends(scan_result{*lower, k, status::ok});
        if (k == INT32_MAX) return ends(scan_result{*lower, -1, status::no_upper_bound});
        if (k == last) return false;
    }
}

enum tail_kind { LOWER, UPPER };

// Bounds on an exact tail T from one side: T >= t_lo, and 1 - T <= c_hi
// (kept apart, since 1 - t_lo loses what is small next to 1).
struct bracket {
    long double t_lo, c_hi;
};

class fast_scan {
public:
    fast_scan(const tail_model &m, int32_t x, double significance, double p,
              const scan_hint *hint)
        : m_(m),
          hint_(hint),
          x_(x),
          p_(p),
          significance_(significance),
          threshold_(significance / 2.0),
          below_threshold_(std::nextafter(threshold_, 0.0)),
          rounds_up_to_threshold_((below_threshold_ + threshold_) / 2) {
        switch_L_ = first_k([&](int64_t k) {
            return betai_complements(count_plus_one(x_), count_plus_one(k), p_);
        });
        switch_U_ = first_k([&](int64_t k) {
            if (m_.upper_direct) return m_.upper_direct(x_, k, p_);
            return !betai_complements(count_plus_one(k), count_plus_one(x_), 1 - p_);
        });
    }

    scan_result run();

private:
    // Smallest k in [0, KMAX + 1] where a predicate that is false, then true,
    // becomes true.
    template <class Pred> static int64_t first_k(Pred pred) {
        int64_t lo = -1, hi = KMAX + 1;
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (pred(mid) ? hi : lo) = mid;
        }
        return hi;
    }

    beta_result call(tail_kind t, int64_t k) {
        const int32_t k32 = static_cast<int32_t>(k);
        const beta_result r = t == LOWER ? m_.lower(m_.context, x_, k32, p_)
                                         : m_.upper(m_.context, x_, k32, p_);
        if (r.status != status::ok && k < first_failure_) {
            first_failure_ = k;
            failure_ = r.status;
        }
        if (r.iterations > ITERATION_LIMIT) hardest_ = std::min(hardest_, k);
        return r;
    }

    double eta(tail_kind t, int64_t k) const {
        // An argument of exactly 1 (a ratio p so small that 1 - p rounds
        // to 1): the prefactor x^a (1 - x)^b is exactly 0, and so is the
        // fraction, for every k; the bound's logarithms would be infinite.
        if ((t == LOWER ? p_ : 1 - p_) == 1) return 0;
        const double kp1 = static_cast<double>(k + 1);
        return t == LOWER ? m_.error_bound(m_.context, count_plus_one(x_), kp1, p_)
                          : m_.error_bound(m_.context, kp1, count_plus_one(x_), 1 - p_);
    }

    bracket bracket_of(tail_kind t, int64_t k, const beta_result &r) const {
        const long double e = eta(t, k);
        const long double q = r.fraction;
        const long double q_lo = std::max(0.0L, (q - FRACTION_ABS_ERROR) / (1 + e));
        const long double q_hi = (q + FRACTION_ABS_ERROR) / (1 - e);
        if (r.complemented) return bracket{1 - q_hi - SLOP, q_hi};
        return bracket{q_lo, 1 - q_lo + SLOP};
    }

    // Could betai compute a value below the threshold for some k in [k0, k1],
    // a range on one side of the switch, where the exact tail lies beyond the
    // bracket b (at least b.t_lo, so 1 - T at most b.c_hi)?
    bool may_fall_below(tail_kind t, int64_t k0, int64_t k1, const bracket &b) const {
        const bool complemented = t == LOWER ? k0 >= switch_L_ : k1 < switch_U_;
        const long double e = eta(t, k1);
        const long double a = FRACTION_ABS_ERROR;
        // A fraction is a double: above the double below the threshold, it
        // is at or above the threshold.
        if (!complemented) return !(b.t_lo * (1 - e) - a > below_threshold_);
        // 1 - fraction is rounded to nearest: above the midpoint between the
        // threshold and the double below it, it rounds to the threshold or up.
        return !(1 - (b.c_hi * (1 + e) + a) - SLOP > rounds_up_to_threshold_);
    }

    // U(j) is at or above the threshold for every j in [k0, k], given U(k).
    // Below its switch U is one minus a fraction and near 1, so that side is
    // judged from U at the last k before the switch.
    bool upper_stays_above(int64_t k0, int64_t k, const beta_result &r) {
        const bracket b = bracket_of(UPPER, k, r);
        if (k < switch_U_ || k0 >= switch_U_) return !may_fall_below(UPPER, k0, k, b);
        if (may_fall_below(UPPER, switch_U_, k, b)) return false;
        const beta_result &a = anchor(UPPER, switch_U_ - 1, &anchor_U_);
        return a.status == status::ok && !below(a) &&
               !may_fall_below(UPPER, k0, switch_U_ - 1, bracket_of(UPPER, switch_U_ - 1, a));
    }

    // L(j) is at or above the threshold for every j in [k, k1], given L(k).
    // From its switch on L is one minus a fraction, judged from L there.
    bool lower_stays_above(int64_t k, int64_t k1, const beta_result &r) {
        const bracket b = bracket_of(LOWER, k, r);
        if (k >= switch_L_ || k1 < switch_L_) return !may_fall_below(LOWER, k, k1, b);
        if (may_fall_below(LOWER, k, switch_L_ - 1, b)) return false;
        const beta_result &a = anchor(LOWER, switch_L_, &anchor_L_);
        return a.status == status::ok && !below(a) &&
               !may_fall_below(LOWER, switch_L_, k1, bracket_of(LOWER, switch_L_, a));
    }

    // The tail at a switch, evaluated once.
    struct cached {
        bool done = false;
        beta_result r{};
    };
    const beta_result &anchor(tail_kind t, int64_t k, cached *c) {
        if (!c->done) *c = cached{true, call(t, k)};
        return c->r;
    }

    bool below(const beta_result &r) const { return threshold_ > r.value; }

    bool upper_certified(int64_t lo, int64_t k, const beta_result &r);
    void bracket_upper_from(int64_t known, int64_t start, int64_t *lo, int64_t *hi);
    void bracket_upper_up(int64_t known, int64_t *lo, int64_t *hi);
    int64_t find_upper(int64_t known, int64_t start);
    bool lower_certified(int64_t k, int64_t hi, const beta_result &r);
    void bracket_lower_from(int64_t start, int64_t *lo, int64_t *hi);
    int64_t step_down_lower(int64_t hi);
    int64_t find_lower(int64_t upper, int64_t start);
    int64_t predicted(int32_t bound) const;
    void probe_switches(int64_t upper);
    void check_hump(int64_t upper);
    void check_hump_by_fractions(int64_t upper);
    fraction_args fraction_of(tail_kind t, int64_t k) const;
    void count_fractions(tail_kind t, int64_t lo, int64_t count, const int *other, int *out) const;

    const tail_model &m_;
    const scan_hint *hint_;
    const int32_t x_;
    const double p_;
    const double significance_;
    const double threshold_;
    const long double below_threshold_;        // the double just below the threshold
    const long double rounds_up_to_threshold_;  // midpoint of that and the threshold
    int64_t switch_L_ = 0, switch_U_ = 0;
    // The smallest k at which an evaluated call failed, and how. The
    // definition fails too if it gets that far, whatever the call at k was.
    int64_t first_failure_ = KMAX + 1;
    status failure_ = status::ok;
    // The smallest k at which an evaluated call needed more than
    // ITERATION_LIMIT iterations.
    int64_t hardest_ = KMAX + 1;
    cached anchor_U_, anchor_L_;  // U before its switch, L at its switch
};

// U(k) is evaluated, at or above the threshold, and with every j in
// [lo + 1, k] certified to be as well.
bool fast_scan::upper_certified(int64_t lo, int64_t k, const beta_result &r) {
    return r.status == status::ok && !below(r) && upper_stays_above(lo + 1, k, r);
}

// Brackets the crossing of U around a predicted start above `known`: *lo
// certified (U at or above the threshold up to it), *hi below or uncertain.
void fast_scan::bracket_upper_from(int64_t known, int64_t start, int64_t *lo, int64_t *hi) {
    if (upper_certified(*lo, start, call(UPPER, start))) {
        // Gallop up from the prediction.
        *lo = start;
        for (int64_t d = 1; *lo < KMAX; d *= 2) {
            const int64_t k = std::min(KMAX, start + d);
            if (!upper_certified(*lo, k, call(UPPER, k))) {
                *hi = k;
                return;
            }
            *lo = k;
        }
        return;
    }
    // Gallop down from it.
    *hi = start;
    for (int64_t d = 1; start - d > known; d *= 2) {
        const int64_t k = start - d;
        if (upper_certified(*lo, k, call(UPPER, k))) {
            *lo = k;
            return;
        }
        *hi = k;
    }
}

// Brackets the crossing of U by galloping up from `known` until U falls
// below the threshold (or a call fails).
void fast_scan::bracket_upper_up(int64_t known, int64_t *lo, int64_t *hi) {
    for (int64_t k = 2 * known + 1;; k = std::min(KMAX, 2 * k)) {
        const beta_result r = call(UPPER, k);
        if (r.status != status::ok || below(r)) {
            *hi = k;
            return;
        }
        if (upper_stays_above(*lo + 1, k, r)) *lo = k;
        if (k == KMAX) return;
    }
}

// First k with U(k) below the threshold, given that U(j) is not for any
// j <= known; KMAX + 1 when there is none. The search starts at `start`
// when that lies above `known` (a predicted crossing), else by galloping up
// from `known`.
int64_t fast_scan::find_upper(int64_t known, int64_t start) {
    int64_t lo = known;  // U(j) >= threshold for all j <= lo
    int64_t hi = KMAX + 1;
    if (start > known)
        bracket_upper_from(known, start, &lo, &hi);
    else
        bracket_upper_up(known, &lo, &hi);
    if (lo == KMAX) return KMAX + 1;
    // Bisect: lo certified, hi below or uncertain.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (upper_certified(lo, mid, call(UPPER, mid)))
            lo = mid;
        else
            hi = mid;
    }
    // Every j <= lo is above; step through what no certificate covers.
    // A failed call ends the definition's walk there as well.
    for (int64_t k = lo + 1; k <= KMAX; k++) {
        const beta_result r = call(UPPER, k);
        if (r.status != status::ok || below(r)) return k;
    }
    return KMAX + 1;
}

// L(k) is evaluated, at or above the threshold, and with every j in
// [k, hi - 1] certified to be as well.
bool fast_scan::lower_certified(int64_t k, int64_t hi, const beta_result &r) {
    return r.status == status::ok && !below(r) && lower_stays_above(k, hi - 1, r);
}

// Brackets the crossing of L around a predicted start in [0, *hi - 1]:
// *hi certified (L at or above the threshold from it up to the old *hi),
// *lo below, uncertain, or -1.
void fast_scan::bracket_lower_from(int64_t start, int64_t *lo, int64_t *hi) {
    if (lower_certified(start, *hi, call(LOWER, start))) {
        // Gallop down from the prediction.
        *hi = start;
        for (int64_t d = 1; start - d >= 0; d *= 2) {
            const int64_t k = start - d;
            if (!lower_certified(k, *hi, call(LOWER, k))) {
                *lo = k;
                return;
            }
            *hi = k;
        }
        return;
    }
    // Gallop up from it.
    *lo = start;
    for (int64_t d = 1; start + d < *hi; d *= 2) {
        const int64_t k = start + d;
        if (lower_certified(k, *hi, call(LOWER, k))) {
            *hi = k;
            return;
        }
        *lo = k;
    }
}

// The last k below `hi` whose L is below the threshold, or whose call
// fails (the definition's walk fails there too), stepping down through
// what no certificate covers; -1 when there is none.
int64_t fast_scan::step_down_lower(int64_t hi) {
    for (int64_t k = hi - 1; k >= 0; k--) {
        const beta_result r = call(LOWER, k);
        if (r.status != status::ok || below(r)) return k;
    }
    return -1;
}

// Last k <= upper with L(k) below the threshold; -1 when there is none.
// With `start` in [0, upper] the search starts there (a predicted crossing).
int64_t fast_scan::find_lower(int64_t upper, int64_t start) {
    int64_t lo = -1;         // below, uncertain, or the sentinel -1
    int64_t hi = upper + 1;  // L(j) >= threshold for all j in [hi, upper]
    if (start >= 0 && start <= upper) bracket_lower_from(start, &lo, &hi);
    // Bisect: each certificate covers the steps between the new point and hi.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (lower_certified(mid, hi, call(LOWER, mid)))
            hi = mid;
        else
            lo = mid;
    }
    return step_down_lower(hi);
}

// Where a bound of this x should lie, from the same bound of the hint's x:
// its distance from the mean count x r (r = n2 / n1) grows with the
// standard deviation, which goes as the square root of x + 1.
int64_t fast_scan::predicted(int32_t bound) const {
    const double r = (1 - p_) / p_;
    const double from = hint_->x, to = x_;
    const double k = to * r + (bound - from * r) * std::sqrt((to + 1) / (from + 1));
    if (!(k >= 0)) return 0;
    return k > static_cast<double>(KMAX) ? KMAX : static_cast<int64_t>(k);
}

// betacf works hardest near the switch of betai's branches: evaluate the
// calls there. If they converge comfortably, so do all the calls of
// [0, upper] that the search skipped.
void fast_scan::probe_switches(int64_t upper) {
    for (int64_t sw : {switch_L_, switch_U_}) {
        const int64_t centre = std::min(std::max<int64_t>(sw, 0), upper);
        for (int64_t k = std::max<int64_t>(0, centre - 4); k <= std::min(upper, centre + 4); k++) {
            call(LOWER, k);
            call(UPPER, k);
        }
    }
}

// Evaluates both tails at every k around the switches, outwards, until
// HUMP_CLEAR consecutive k on each side need at most HUMP_EDGE iterations;
// further out the counts only fall.
void fast_scan::check_hump(int64_t upper) {
    if (m_.fraction_maxit > 0) return check_hump_by_fractions(upper);
    const int64_t centre = std::min(std::max<int64_t>(std::min(switch_L_, switch_U_), 0), upper);
    for (int side : {-1, 1}) {
        int clear = 0;
        for (int64_t k = side < 0 ? centre : centre + 1; k >= 0 && k <= upper && clear < HUMP_CLEAR;
             k += side) {
            const beta_result L = call(LOWER, k);
            const beta_result U = call(UPPER, k);
            if (L.status != status::ok || U.status != status::ok) return;
            clear = std::max(L.iterations, U.iterations) <= HUMP_EDGE ? clear + 1 : 0;
        }
    }
}

// The continued fraction betai_eval evaluates for a tail at k: the
// fraction of (a, b, x), or of (b, a, 1 - x) on its second branch.
fraction_args fast_scan::fraction_of(tail_kind t, int64_t k) const {
    const double xa = count_plus_one(x_), kb = static_cast<double>(k + 1);
    const double a = t == LOWER ? xa : kb, b = t == LOWER ? kb : xa;
    const double r = t == LOWER ? p_ : 1 - p_;
    if (betai_complements(a, b, r)) return fraction_args{b, a, 1 - r};
    return fraction_args{a, b, r};
}

// Whether two calls are the same call.
bool same_fraction(const fraction_args &f, const fraction_args &g) {
    return f.a == g.a && f.b == g.b && f.x == g.x;
}

// The iterations of the calls of one tail at k = lo .. lo + count - 1
// (out[i] at k = lo + i). Neighbouring calls step a or b by one (on either
// side of the tail's switch), and are counted as such rows
// (fraction_row_iterations). Where the other tail's counts are given
// (other, at the same k), a k whose call is the other tail's takes its
// count.
void fast_scan::count_fractions(tail_kind t, int64_t lo, int64_t count, const int *other,
                                int *out) const {
    const tail_kind u = t == LOWER ? UPPER : LOWER;
    auto shared = [&](int64_t i, const fraction_args &f) {
        return other && same_fraction(f, fraction_of(u, lo + i));
    };
    for (int64_t i = 0; i < count;) {
        const fraction_args f = fraction_of(t, lo + i);
        if (shared(i, f)) {
            out[i] = other[i];
            i++;
            continue;
        }
        // The longest row from i: calls (a + r, b, x) or (a, b + r, x).
        row_step step = row_step::b;
        int64_t length = 1;
        for (const row_step s : {row_step::a, row_step::b}) {
            int64_t r = 1;
            for (; i + r < count; r++) {
                const double d = static_cast<double>(r);
                const fraction_args want = s == row_step::a ? fraction_args{f.a + d, f.b, f.x}
                                                            : fraction_args{f.a, f.b + d, f.x};
                const fraction_args g = fraction_of(t, lo + i + r);
                if (!same_fraction(g, want) || shared(i + r, g)) break;
            }
            if (r > length) step = s, length = r;
        }
        fraction_row_iterations(f.a, f.b, f.x, step, static_cast<size_t>(length),
                                m_.fraction_maxit, out + i);
        i += length;
    }
}

// check_hump's walk, with the calls' iterations counted many at a time and
// each fraction counted once where both tails evaluate the same one (on
// either side of the two switches they do). A failure anywhere in a piece
// counts, even beyond where the walk would have stopped: the definition
// evaluates every call up to `upper`.
void fast_scan::check_hump_by_fractions(int64_t upper) {
    const int64_t centre = std::min(std::max<int64_t>(std::min(switch_L_, switch_U_), 0), upper);
    struct side {
        int64_t next, step;
        int clear;
        bool done;
    } sides[2] = {{centre, -1, 0, false}, {centre + 1, 1, 0, false}};
    // On the heap (once per scan, and only for scans with a hump): more
    // than some callers' stacks hold (the page's is 64 KiB).
    std::vector<int> lower_its(HUMP_PIECE_MOST), upper_its(HUMP_PIECE_MOST);
    for (int64_t piece = HUMP_PIECE_FIRST; !(sides[0].done && sides[1].done);
         piece = std::min(2 * piece, HUMP_PIECE_MOST)) {
        for (side &s : sides) {
            if (s.done) continue;
            // The piece's k, from s.next on in the side's direction, within
            // [0, upper]; counted in increasing k from `lo`.
            const int64_t room = s.step < 0 ? s.next + 1 : upper - s.next + 1;
            const int64_t count = std::max<int64_t>(0, std::min(piece, room));
            if (count == 0) {
                s.done = true;
                continue;
            }
            const int64_t lo = s.step < 0 ? s.next - count + 1 : s.next;
            count_fractions(LOWER, lo, count, nullptr, lower_its.data());
            count_fractions(UPPER, lo, count, lower_its.data(), upper_its.data());
            auto at = [&](const std::vector<int> &its, int64_t i) {
                return its[static_cast<size_t>(s.next + i * s.step - lo)];
            };
            for (int64_t i = 0; i < count; i++) {
                if (at(lower_its, i) > m_.fraction_maxit || at(upper_its, i) > m_.fraction_maxit) {
                    const int64_t k = s.next + i * s.step;
                    if (k < first_failure_) first_failure_ = k;
                    failure_ = status::no_convergence;
                    return;
                }
            }
            for (int64_t i = 0; i < count && !s.done; i++) {
                s.clear = std::max(at(lower_its, i), at(upper_its, i)) <= HUMP_EDGE ? s.clear + 1 : 0;
                if (s.clear >= HUMP_CLEAR) s.done = true;
            }
            s.next += count * s.step;
        }
    }
}

scan_result fast_scan::run() {
    // With tails that cannot fail and a hint, the search starts next to the
    // predicted crossings.
    const bool hinted = hint_ && !m_.may_fail && hint_->r.status == status::ok &&
                        hint_->r.upper >= FIRST_STEPS && p_ > 0 && p_ < 1;
    int64_t upper;
    if (hinted) {
        upper = find_upper(-1, predicted(hint_->r.upper));
    } else {
        // The first steps exactly as the definition takes them: most scans
        // end here, and a failure here is the definition's own failure.
        int32_t first_lower;
        scan_result done;
        if (walk(m_, x_, significance_, p_, FIRST_STEPS - 1, &first_lower, &done)) return done;
        upper = find_upper(FIRST_STEPS - 1, -1);
    }
    // The definition walks through k = last, unless a call fails before.
    const int64_t last = std::min(upper, KMAX);
    if (first_failure_ <= last) return failed(failure_);
    const int64_t lower = find_lower(
        last, hinted && hint_->r.lower >= 0 ? std::min(last, predicted(hint_->r.lower)) : -1);
    if (m_.may_fail) {
        probe_switches(last);
        if (first_failure_ <= last) return failed(failure_);
        // Large arguments: a skipped call might not converge. Evaluate every
        // call where betacf works hard.
        if (hardest_ <= last) {
            check_hump(last);
            if (first_failure_ <= last) return failed(failure_);
        }
    }
    if (upper > KMAX) return scan_result{static_cast<int32_t>(lower), -1, status::no_upper_bound};
    return bounds(lower, upper);
}

}  // namespace

scan_result scan_step_by_step(int32_t x, double significance, double p, const tail_model &tails) {
    int32_t lower;
    scan_result result;
    walk(tails, x, significance, p, INT32_MAX, &lower, &result);  // ends by k = INT32_MAX
    return result;
}

scan_result scan_fast(int32_t x, double significance, double p, const tail_model &tails,
                      const scan_hint *hint) {
    return fast_scan(tails, x, significance, p, hint).run();
}

status scan_refusal(double significance, double p) {
    if (!(significance > 0)) return status::bad_significance;
    // The smallest subnormal: half of it rounds to 0, which no tail is below.
    if (!(significance / 2.0 > 0)) return status::tiny_significance;
    if (p == 0 && significance <= 2) return status::empty_library_1;
    return status::ok;
}

scan_result interval_scan(int32_t x, double significance, double p, const tail_model &tails,
                          const scan_hint *hint) {
    if (!(p >= 0 && p <= 1)) return scan_step_by_step(x, significance, p, tails);
    const status refused = scan_refusal(significance, p);
    if (refused != status::ok) return scan_result{-1, -1, refused};
    return scan_fast(x, significance, p, tails, hint);
}

}  // namespace quorvel::detail
