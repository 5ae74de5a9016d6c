// The table reader: what it accepts and how it names bad lines, and that
// reading a large input on several threads gives exactly what one gives.
#include "input/table_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/format_g.h"

namespace {

std::string describe(const table &t) {
    std::string s;
    for (size_t i = 0; i < t.size(); i++) {
        size_t len;
        const char *id = t.id(i, &len);
        s += std::string(id, len) + " " + std::to_string(t.x[i]) + " " + std::to_string(t.y[i]) +
             " @" + std::to_string(t.line[i]) + "/" + std::to_string(t.file[i]) + "\n";
    }
    return s;
}

TEST(ReadTable, LinesHeadersAndComments) {
    table t;
    std::string error;
    const std::string a = "# comment\n\n \t \nname\tlib1\tlib2\r\ng1\t3\t4\r\n\tnoid\t0\t\n";
    ASSERT_FALSE(read_table("a", a.data(), a.size(), t, &error));
    EXPECT_EQ(error, "a:6: expected 3 tab-separated fields, found 4");
    table u;
    const std::string b = "name\tlib1\tlib2\ng1\t3\t4\n\t0\t2147483647";
    ASSERT_TRUE(read_table("b", b.data(), b.size(), u, &error)) << error;
    EXPECT_EQ(describe(u), "g1 3 4 @2/0\n 0 2147483647 @3/0\n");
    // A header only as the first content line, and only when neither count
    // field is a number.
    const std::string c = "g\t1e3\tx\n";
    table v;
    EXPECT_FALSE(read_table("c", c.data(), c.size(), v, &error));
    EXPECT_EQ(error, "c:1: count \"1e3\" is not a whole number from 0 to 2147483647");
}

TEST(ReadTable, CountFields) {
    int32_t v;
    const std::string zero = "0", max = "2147483647", over = "2147483648", lead = "0000000000012";
    EXPECT_TRUE(parse_count_field(zero.data(), zero.data() + 1, &v) && v == 0);
    EXPECT_TRUE(parse_count_field(max.data(), max.data() + max.size(), &v) && v == 2147483647);
    EXPECT_FALSE(parse_count_field(over.data(), over.data() + over.size(), &v));
    EXPECT_FALSE(parse_count_field(lead.data(), lead.data() + lead.size(), &v));
    for (const char *bad : {"", "+1", "-1", " 1", "1 ", "1.0", "0x10"})
        EXPECT_FALSE(parse_count_field(bad, bad + std::char_traits<char>::length(bad), &v)) << bad;
}

// Several megabytes, so that the reader splits them over threads.
std::string big_table(size_t lines, bool comments_first) {
    std::string s;
    if (comments_first)
        while (s.size() < (3u << 20)) s += "# a long comment block before anything else\n";
    s += "gene\tone\ttwo\n";
    unsigned r = 7;
    for (size_t i = 0; i < lines; i++) {
        r = r * 1103515245u + 12345u;
        s += "g" + std::to_string(i) + "\t" + std::to_string(r >> 20) + "\t" +
             std::to_string((r >> 4) & 1023) + (i % 3 ? "\n" : "\r\n");
        if (i % 1000 == 0) s += "# note\n\n";
    }
    return s;
}

TEST(ReadTable, ThreadsReadTheSame) {
    for (bool comments_first : {false, true}) {
        const std::string s = big_table(300000, comments_first);
        table one, four;
        std::string e1, e4;
        ASSERT_TRUE(read_table("f", s.data(), s.size(), one, &e1, 1)) << e1;
        ASSERT_TRUE(read_table("f", s.data(), s.size(), four, &e4, 4)) << e4;
        EXPECT_EQ(one.size(), 300000u);
        EXPECT_EQ(describe(one), describe(four));
    }
}

// The first bad line is named with its line number in the whole input,
// wherever the reader's pieces begin.
TEST(ReadTable, ThreadsNameTheFirstBadLine) {
    std::string s = big_table(300000, false);
    const size_t at = s.size() * 3 / 4;
    const size_t line_start = s.rfind('\n', at) + 1;
    s.insert(line_start, "bad\t1\n");
    s.insert(s.size() / 5 * 4 + 7, "\tx");  // a second, later fault
    const size_t line = 1 + static_cast<size_t>(std::count(s.begin(), s.begin() + line_start, '\n'));
    for (int threads : {1, 3, 8}) {
        table t;
        std::string error;
        EXPECT_FALSE(read_table("f", s.data(), s.size(), t, &error, threads));
        EXPECT_EQ(error, "f:" + std::to_string(line) + ": expected 3 tab-separated fields, found 2");
    }
}

// format_g against the C library's own "%g" on values of every size.
TEST(FormatG, SameAsPrintf) {
    unsigned long long r = 88172645463325252ull;
    char want[64], got[64];
    for (int i = 0; i < 300000; i++) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        double v;
        std::memcpy(&v, &r, sizeof v);
        if (i % 2) v = static_cast<double>(r >> 11) * 0x1p-53 * std::ldexp(1.0, -(i % 1100));
        std::snprintf(want, sizeof want, "%g", v);
        *format_g(got, v) = '\0';
        ASSERT_STREQ(got, want) << i;
    }
    for (double v : {0.0, -0.0, 0.2265625, 1234565.0, 9.9999950000000002, 1e-5, 1e-4, 999999.5,
                     0.015625, -std::nan("")}) {
        std::snprintf(want, sizeof want, "%g", v);
        *format_g(got, v) = '\0';
        EXPECT_STREQ(got, want);
    }
}

}  // namespace
