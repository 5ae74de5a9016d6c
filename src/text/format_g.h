// printf's "%g" and "%.10g" without printf's cost. "%.<P>g" rounds the
// double's exact binary value to P significant digits (ties to even) and
// writes the result in fixed or exponent notation, trailing zeros
// dropped. The digits come from integer arithmetic where the value times
// the scaling power of ten fits 128 bits (values from about 1e-23 up to
// 10^P), and from 64-bit long double arithmetic with a bound on its
// rounding error below that; what lies within that bound of a rounding
// tie, and everything else (large values), goes through std::to_chars in
// general format with precision P, which the C++ standard defines as
// that conversion. Values that are not finite go through snprintf, which
// spells them as printf does.
#ifndef QUORVEL_FORMAT_G_H
#define QUORVEL_FORMAT_G_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace format_g_detail {

// Powers of ten and five, filled in at compile time.
template <class T, int N, int Base> struct powers {
    T value[N] = {};
    constexpr powers() {
        value[0] = 1;
        for (int i = 1; i < N; i++) value[i] = value[i - 1] * Base;
    }
};

// 10^k for 0 <= k <= 19.
inline uint64_t power_of_ten(int k) {
    static constexpr powers<uint64_t, 20, 10> table{};
    return table.value[k];
}

#ifndef __EMSCRIPTEN__
using u128 = unsigned __int128;

// 5^k for 0 <= k <= 32.
inline u128 power_of_five(int k) {
    static constexpr powers<u128, 33, 5> table{};
    return table.value[k];
}

// What the fast paths found: the P digits of the rounded value as an
// integer in [10^(P-1), 10^P), and its decimal exponent.
struct decimal_digits {
    uint64_t digits;
    int exponent;
};

// 0: the digits are in *d; 1: try with exponent + 1; -1: exponent - 1;
// 2: no fast answer.
//
// Exactly, for v = f 2^e (f < 2^53) and the guess E of floor(log10 v):
// v 10^m = f 5^m 2^(e + m) with m = P - 1 - E, 0 <= m <= 32, so that f 5^m
// < 2^53 5^32 < 2^128.
inline int exact_digits(uint64_t f, int e, int E, int P, decimal_digits *d) {
    const int m = P - 1 - E;
    if (m < 0 || m > 32) return 2;
    const u128 n = u128{f} * power_of_five(m);
    const int shift = -(e + m);  // v 10^m = n / 2^shift
    u128 whole, rem = 0, half = 0;
    if (shift <= 0) {
        if (shift < -60 || n > (~u128{0} >> -shift)) return 2;
        whole = n << -shift;
    } else {
        if (shift >= 127) return 2;
        whole = n >> shift;
        rem = n & ((u128{1} << shift) - 1);
        half = u128{1} << (shift - 1);
    }
    const uint64_t low = power_of_ten(P - 1), high = power_of_ten(P);
    if (whole < low) return -1;
    if (whole >= high) return 1;
    uint64_t digits = static_cast<uint64_t>(whole);
    if (rem > half || (rem == half && shift > 0 && (digits & 1))) digits++;
    *d = digits == high ? decimal_digits{low, E + 1} : decimal_digits{digits, E};
    return 0;
}

// With long double's 64-bit significand, for values too small for the
// exact path and P <= 10: v times 10^m (m <= 400) in steps of 10^27 and
// 10^19 (both exact in 64 bits), each step rounded once (relative error
// at most 2^-64), at most 17 steps: a result below 10^10 + 1 < 2^34 is
// off by less than 2^-26, well inside the margin of 2^-16 kept from a tie
// and from the ends of [10^(P-1), 10^P) where the exponent changes.
inline int scaled_digits(double v, int E, int P, decimal_digits *d) {
    if (std::numeric_limits<long double>::digits < 64 || P > 10) return 2;
    const int m = P - 1 - E;
    if (m <= 0 || m > 400) return 2;
    long double s = v;
    int left = m;
    for (; left > 27; left -= 27) s *= 1e27L;
    s *= static_cast<long double>(power_of_ten(left > 19 ? 19 : left));
    if (left > 19) s *= static_cast<long double>(power_of_ten(left - 19));
    const long double margin = 0x1p-16L;
    const long double low = static_cast<long double>(power_of_ten(P - 1)),
                      high = static_cast<long double>(power_of_ten(P));
    if (s < low - margin) return -1;
    if (s >= high + margin) return 1;
    // (Within the margin of low or high, either exponent gives the same
    // digits: 10^(P-1) at the higher one.)
    const uint64_t whole = static_cast<uint64_t>(s);
    const long double frac = s - static_cast<long double>(whole);
    if (frac > 0.5L - margin && frac < 0.5L + margin) return 2;
    const uint64_t digits = whole + (frac > 0.5L ? 1 : 0);
    *d = digits == power_of_ten(P) ? decimal_digits{power_of_ten(P - 1), E + 1}
                                   : decimal_digits{digits, E};
    return 0;
}

// Writes the digits as "%.<P>g" lays them out; returns the end. Copies
// are of fixed sizes (the room of 32 characters allows them), the
// pointer moved by what counts.
template <int P> char *lay_out(char *out, bool negative, decimal_digits d) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digit[40];
    uint64_t n = d.digits;
    for (int i = P; i >= 2; i -= 2) {
        std::memcpy(digit + i - 2, kPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (P % 2) digit[0] = static_cast<char>('0' + n);
    int used = P;  // trailing zeros dropped
    while (used > 1 && digit[used - 1] == '0') used--;
    *out = '-';
    out += negative;
    const int X = d.exponent;
    if (X < -4 || X >= P) {
        out[0] = digit[0];
        out[1] = '.';
        std::memcpy(out + 2, digit + 1, P - 1);
        out += used > 1 ? used + 1 : 1;
        const int a = X < 0 ? -X : X;
        out[0] = 'e';
        out[1] = X < 0 ? '-' : '+';
        if (a >= 100) {
            out[2] = static_cast<char>('0' + a / 100);
            std::memcpy(out + 3, kPairs + 2 * (a % 100), 2);
            return out + 5;
        }
        std::memcpy(out + 2, kPairs + 2 * a, 2);
        return out + 4;
    }
    if (X >= 0) {
        std::memcpy(out, digit, P);
        if (used <= X + 1) return out + X + 1;
        out[X + 1] = '.';
        std::memcpy(out + X + 2, digit + X + 1, P - 1);
        return out + used + 1;
    }
    std::memcpy(out, "0.000", 5);
    out += 1 - X;
    std::memcpy(out, digit, P);
    return out + used;
}

// The fast paths for finite nonzero v; nullptr when neither answers.
template <int P> char *fast_general(char *out, double v) {
    static_assert(P >= 1 && P <= 17, "up to 17 digits");
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    uint64_t f = bits & ((uint64_t{1} << 52) - 1);
    int e;
    if (biased == 0) {
        e = -1074;
    } else {
        f |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    // floor(log2 v), then floor(log10 v) or one less.
    const int log2v = e + 63 - __builtin_clzll(f);
    int E = static_cast<int>(static_cast<int64_t>(log2v) * 78913 >> 18);
    const double a = negative ? -v : v;
    decimal_digits d{};
    for (int tries = 0; tries < 3; tries++) {
        int step = exact_digits(f, e, E, P, &d);
        if (step == 2) step = scaled_digits(a, E, P, &d);
        if (step == 0) return lay_out<P>(out, negative, d);
        if (step == 2) return nullptr;
        E += step;
    }
    return nullptr;
}
#endif

}  // namespace format_g_detail

// Writes v as "%.<digits>g" would, 1 <= digits <= 17, at out (room for 32
// characters); returns the end. Emscripten's libc++ has no floating-point
// to_chars: the WebAssembly build (web/build.sh) writes through snprintf,
// which gives the same bytes.
inline char *format_general(char *out, double v, int digits) {
#ifdef __EMSCRIPTEN__
    return out + std::snprintf(out, 32, "%.*g", digits, v);
#else
    if (!std::isfinite(v)) return out + std::snprintf(out, 32, "%.*g", digits, v);
    if (v == 0) {
        if (std::signbit(v)) *out++ = '-';
        *out++ = '0';
        return out;
    }
    char *end = digits == 6    ? format_g_detail::fast_general<6>(out, v)
                : digits == 10 ? format_g_detail::fast_general<10>(out, v)
                               : nullptr;
    if (end) return end;
    return std::to_chars(out, out + 32, v, std::chars_format::general, digits).ptr;
#endif
}

// As "%g" and as "%.10g".
inline char *format_g(char *out, double v) { return format_general(out, v, 6); }
inline char *format_g10(char *out, double v) { return format_general(out, v, 10); }

#endif
