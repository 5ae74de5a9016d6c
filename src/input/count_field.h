// A count field: a whole number from 0 to 2147483647, written with digits
// only or as a decimal whose fraction is zero ("12.0", "1.2e+07", "3.000",
// as R and pandas write whole numbers held in doubles). Other fractions
// are counts only when the caller rounds them (tximport's estimated counts).
#ifndef QUORVEL_COUNT_FIELD_H
#define QUORVEL_COUNT_FIELD_H

#include <cstdint>
#include <string>

enum class count_reading : uint8_t {
    ok,
    fraction,  // a decimal with a fraction other than zero, not rounded
    bad,       // not a decimal number, negative, or above 2147483647
};

// Reads [begin, end) into *out. With `round` a fraction is rounded to the
// nearest whole number, ties to even (as R's round() does on the double
// the text reads as).
count_reading parse_decimal_count(const char *begin, const char *end, bool round, int32_t *out);

// Digits only, the common case, inline; anything else as a decimal.
inline count_reading parse_count(const char *begin, const char *end, bool round, int32_t *out) {
    if (begin < end && end - begin <= 9) {
        int32_t v = 0;
        const char *c = begin;
        for (; c < end && static_cast<unsigned char>(*c - '0') <= 9; c++) v = v * 10 + (*c - '0');
        if (c == end) {
            *out = v;
            return count_reading::ok;
        }
    }
    return parse_decimal_count(begin, end, round, out);
}

// The message for a field parse_count refused (`column`: the header's name
// of its column, or empty).
std::string count_message(const char *begin, const char *end, const std::string &column,
                          count_reading why);

#endif
