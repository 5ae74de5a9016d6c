// Whole numbers written as text, one rule for each kind of field:
//   digits      digits only, no sign, up to a limit (table counts, pair
//               files, column numbers);
//   option      an option's word: an optional "-", digits, nothing else,
//               within 64 bits (-diff, -min-count, -threads, -plot-label);
//   page field  the same with blanks (spaces, tabs) around it and an
//               optional "+", as a web form's field is typed.
// Header-only, so that the library, the readers and every front end share
// it without linking more; in a namespace of its own, so that the library's
// archive defines no global names.
#ifndef QUORVEL_WHOLE_NUMBER_H
#define QUORVEL_WHOLE_NUMBER_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace quorvel::fields {

inline bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits from `s` on (to `end` at the most) into *out; returns
// the first byte after them, or nullptr where there is no digit or the
// number is above `limit`.
inline const char *read_digits(const char *s, const char *end, uint64_t limit, uint64_t *out) {
    if (s == end || !is_decimal_digit(*s)) return nullptr;
    uint64_t n = 0;
    for (; s < end && is_decimal_digit(*s); s++) {
        const uint64_t d = static_cast<uint64_t>(*s - '0');
        if (d > limit || n > (limit - d) / 10) return nullptr;  // (limit - d would wrap)
        n = n * 10 + d;
    }
    *out = n;
    return s;
}

// Whether [begin, end) is digits only, at most `limit`.
inline bool parse_digits(const char *begin, const char *end, uint64_t limit, uint64_t *out) {
    uint64_t v = 0;
    if (read_digits(begin, end, limit, &v) != end) return false;
    *out = v;
    return true;
}

namespace whole_number_detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// strtoll's number of the whole text s, which starts with a sign or a
// digit; `blanks`: blanks may follow it.
inline bool read_signed(const char *s, bool blanks, long long *out) {
    errno = 0;
    char *stop;
    const long long v = std::strtoll(s, &stop, 10);
    if (blanks)
        while (is_blank(*stop)) stop++;
    if (errno == ERANGE || *stop != '\0' || stop == s) return false;
    *out = v;
    return true;
}

}  // namespace whole_number_detail

// An option's word: "-" or a digit first, then what strtoll reads, the
// whole word, within 64 bits.
inline bool parse_option_integer(const char *word, long long *out) {
    if (!(*word == '-' || is_decimal_digit(*word))) return false;
    return whole_number_detail::read_signed(word, false, out);
}

// A page field: blanks, a sign or a digit, what strtoll reads, blanks;
// within [low, high].
inline bool parse_field_integer(const char *text, long long low, long long high, long long *out) {
    while (whole_number_detail::is_blank(*text)) text++;
    if (!(*text == '-' || *text == '+' || is_decimal_digit(*text))) return false;
    long long v;
    if (!whole_number_detail::read_signed(text, true, &v) || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace quorvel::fields

#endif
