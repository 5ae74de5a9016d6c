#include "input/count_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "input/text_lines.h"
#include "util/whole_number.h"

using quorvel::fields::is_decimal_digit;
using quorvel::fields::parse_digits;

namespace {

// The common case: digits only, at most ten of them.
bool parse_whole_count(const char *begin, const char *end, int32_t *out) {
    uint64_t v = 0;
    if (end - begin > 10 || !parse_digits(begin, end, INT32_MAX, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// A decimal written as digits, an optional point and digits, and an
// optional exponent: its value's digits and the power of ten they stand
// at, read exactly (no double), so that a fraction is never rounded away.
struct decimal {
    std::string digits;  // without leading zeros
    long shift = 0;      // value = digits * 10^shift
};

bool parse_decimal(const char *p, const char *end, decimal *d) {
    if (end - p > 400) return false;
    size_t mantissa = 0;
    for (; p < end && is_decimal_digit(*p); p++, mantissa++)
        if (!(d->digits.empty() && *p == '0')) d->digits += *p;
    if (p < end && *p == '.') {
        for (p++; p < end && is_decimal_digit(*p); p++, mantissa++) {
            if (!(d->digits.empty() && *p == '0')) d->digits += *p;
            d->shift--;
        }
    }
    if (mantissa == 0) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) p++;
        if (p == end) return false;
        long exponent = 0;
        for (; p < end && is_decimal_digit(*p); p++)
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        d->shift += negative ? -exponent : exponent;
    }
    return p == end;
}

}  // namespace

count_reading parse_decimal_count(const char *begin, const char *end, bool round, int32_t *out) {
    if (parse_whole_count(begin, end, out)) return count_reading::ok;
    decimal d;
    if (!parse_decimal(begin, end, &d)) return count_reading::bad;
    if (d.digits.empty()) {
        *out = 0;
        return count_reading::ok;
    }
    // The whole part: the digits left of the point, with the zeros the
    // exponent adds; the fraction: the digits right of it.
    const long whole = static_cast<long>(d.digits.size()) + d.shift;
    const bool fraction =
        d.shift < 0 && d.digits.find_first_not_of('0', static_cast<size_t>(std::max(0L, whole))) !=
                           std::string::npos;
    if (fraction && !round) return count_reading::fraction;
    if (!fraction) {
        if (whole > 10) return count_reading::bad;
        const std::string text = d.shift >= 0 ? d.digits + std::string(static_cast<size_t>(d.shift), '0')
                                              : d.digits.substr(0, static_cast<size_t>(whole));
        return parse_whole_count(text.data(), text.data() + text.size(), out) ? count_reading::ok
                                                                         : count_reading::bad;
    }
    // Rounded as R rounds the double the text reads as.
    if (whole > 10) return count_reading::bad;
    const std::string text(begin, end);
    const double v = std::nearbyint(std::strtod(text.c_str(), nullptr));
    if (!(v >= 0 && v <= INT32_MAX)) return count_reading::bad;
    *out = static_cast<int32_t>(v);
    return count_reading::ok;
}

std::string count_message(const char *begin, const char *end, const std::string &column,
                          count_reading why) {
    std::string s = "count \"" + shown_field(begin, end) + "\"";
    if (!column.empty()) s += " in column \"" + column + "\"";
    if (why == count_reading::fraction)
        return s + " is not a whole number; -round rounds counts to the nearest";
    return s + " is not a whole number from 0 to 2147483647";
}
