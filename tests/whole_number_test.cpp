// The three rules for whole-number fields (util/whole_number.h): digits
// up to a limit, an option's word, a page's field. Each expected value is
// the text's number as written, worked out by hand; false where the rule
// refuses the text.
#include "util/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace quorvel::fields;

namespace {

struct digits_case {
    const char *text;
    uint64_t limit;
    bool ok;
    uint64_t value;
};

// Digits only: no sign, no blank, nothing after them; the limit itself is
// taken, one more is not, also where the number would pass 2^64.
const digits_case kDigits[] = {
    {"0", 10, true, 0},
    {"007", 10, true, 7},
    {"2147483647", 2147483647, true, 2147483647},
    {"2147483648", 2147483647, false, 0},
    {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
    {"18446744073709551616", UINT64_MAX, false, 0},
    {"99999999999999999999", UINT64_MAX, false, 0},
    {"", 10, false, 0},
    {"+1", 10, false, 0},
    {"-1", 10, false, 0},
    {" 1", 10, false, 0},
    {"1 ", 10, false, 0},
    {"1x", 10, false, 0},
    // limits below a digit (a list of six files): 7 is above 6
    {"6", 6, true, 6},
    {"7", 6, false, 0},
    {"9", 0, false, 0},
};

TEST(WholeNumber, Digits) {
    for (const digits_case &c : kDigits) {
        uint64_t v = 12345;
        const char *end = c.text + std::strlen(c.text);
        EXPECT_EQ(parse_digits(c.text, end, c.limit, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// read_digits stops at the first byte that is not a digit (a field's end)
// and never reads past `end`.
TEST(WholeNumber, DigitsStopAtTheirEnd) {
    const char text[] = "42\t17\n";
    uint64_t v = 0;
    const char *stop = read_digits(text, text + 6, 100, &v);
    ASSERT_EQ(stop, text + 2);
    EXPECT_EQ(v, 42u);
    stop = read_digits(text + 3, text + 4, 100, &v);  // "1" of "17" only
    ASSERT_EQ(stop, text + 4);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(read_digits(text + 2, text + 6, 100, &v), nullptr);  // a tab first
}

struct signed_case {
    const char *text;
    bool ok;
    long long value;
};

// An option's word: "-" or a digit first, the whole word, 64 bits.
const signed_case kOptionWords[] = {
    {"0", true, 0},
    {"-5", true, -5},
    {"0012", true, 12},
    {"9223372036854775807", true, INT64_MAX},
    {"-9223372036854775808", true, INT64_MIN},
    {"9223372036854775808", false, 0},
    {"+5", false, 0},
    {" 5", false, 0},
    {"5 ", false, 0},
    {"-", false, 0},
    {"", false, 0},
    {"5e3", false, 0},
    {"0x10", false, 0},
};

TEST(WholeNumber, OptionWords) {
    for (const signed_case &c : kOptionWords) {
        long long v = 12345;
        EXPECT_EQ(parse_option_integer(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// A page's field: blanks (spaces and tabs) around it, "+" or "-" allowed,
// within the field's range (here 0 to 2147483647 shifted to -10 .. 100).
const signed_case kPageFields[] = {
    {"7", true, 7},
    {"  7\t", true, 7},
    {"\t+7 ", true, 7},
    {"-10", true, -10},
    {"100", true, 100},
    {"101", false, 0},
    {"-11", false, 0},
    {"99999999999999999999", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"+", false, 0},
    {"+ 7", false, 0},
    {"7 7", false, 0},
    {"7.0", false, 0},
};

TEST(WholeNumber, PageFields) {
    for (const signed_case &c : kPageFields) {
        long long v = 12345;
        EXPECT_EQ(parse_field_integer(c.text, -10, 100, &v), c.ok) << "\"" << c.text << "\"";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
