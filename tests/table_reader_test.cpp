// The table reader: what it accepts and how it names bad lines, and that
// reading a large input on several threads gives exactly what one gives.
#include "input/table_reader.h"
#include "input/count_field.h"
#include "input/input_bytes.h"
#include "input/repeats.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
             " @" + std::to_string(t.line[i]) + "/" + std::to_string(t.file[i]);
        if (!t.kept_names.empty()) {
            const char *kept = t.kept(i, &len);
            s += " [" + std::string(kept, len) + "]";
        }
        s += "\n";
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
    const std::string c = "g\t-3\tx\n";
    table v;
    EXPECT_FALSE(read_table("c", c.data(), c.size(), v, &error));
    EXPECT_EQ(error, "c:1: count \"-3\" is not a whole number from 0 to 2147483647");
}

// The first line where two long descriptions differ, both ways, or ""
// where they are the same (a diff of texts this long would take minutes).
std::string first_difference(const std::string &a, const std::string &b) {
    if (a == b) return "";
    const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin()).first - a.begin());
    const size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = line == std::string::npos ? 0 : line + 1;
    return a.substr(from, a.find('\n', from) - from) + " | " + b.substr(from, b.find('\n', from) - from);
}

read_options options(const std::string &x = "", const std::string &y = "",
                     header_rule header = header_rule::guess) {
    read_options o;
    o.count_columns[0] = x;
    o.count_columns[1] = y;
    o.header = header;
    return o;
}

read_options with_separator(char separator) {
    read_options o;
    o.separator = separator;
    return o;
}

read_options rounding() {
    read_options o;
    o.round = true;
    return o;
}

read_options keeping(const std::string &x, const std::string &y,
                     const std::vector<std::string> &keep) {
    read_options o = options(x, y);
    o.keep = keep;
    return o;
}

struct read_case {
    const char *name;
    std::string text;
    read_options options;
    std::string want;  // describe()'s items, or the error
};

// Files and what they read as, each worked out by hand: comments only
// before the first content line; htseq-count's five summary names (and
// only they) left out; quotes and lone CRs wherever they stand; headers
// guessed or forced; columns summed, chosen by a featureCounts path's file
// name, kept; decimal counts; and the hints of a file read with the wrong
// separator or a single library's file read as a table.
const read_case kReadCases[] = {
    {"HashAfterTheHeaderIsAnItem", "# featureCounts v2\nid\ta\tb\n#N/A\t1\t2\ng\t3\t4\n", {},
     "#N/A 1 2 @3/0\ng 3 4 @4/0\n"},
    // without a header, "#" lines right before the first content line that
    // read as items are items (a sorted file starts with "#N/A"); a
    // commented header, or featureCounts' one field, is a comment
    {"CommentsBeforeTheFirstItemOnly", "# c\n#\t1\t2\n\ng\t3\t4\n#N/A\t5\t6\n", {},
     "# 1 2 @2/0\ng 3 4 @4/0\n#N/A 5 6 @5/0\n"},
    {"SortedFileStartsWithHashItems",
     "#N/A\t7\t3\n#REF!\t1\t2\n__alignment_not_unique\t9\t11\ng1\t5\t8\n", {},
     "#N/A 7 3 @1/0\n#REF! 1 2 @2/0\ng1 5 8 @4/0\n"},
    {"HashItemsOnlyRightBeforeTheFirst", "#N/A\t1\t2\n# c\n#\tx\ty\n#REF!\t3\t4\ng\t5\t6\n", {},
     "#REF! 3 4 @4/0\ng 5 6 @5/0\n"},
    {"HashLinesBeforeAHeaderAreComments", "#N/A\t1\t2\nid\ta\tb\ng\t3\t4\n", {},
     "g 3 4 @3/0\n"},
    {"CommentedHeader", "#id\tx\ty\ng\t1\t2\n", {}, "g 1 2 @2/0\n"},
    {"HashLineWithAFractionIsNamed", "#N/A\t1.5\t2\ng\t1\t2\n", {},
     "f:1: count \"1.5\" is not a whole number; -round rounds counts to the nearest"},
    {"SummaryNamesLeftOut",
     "g\t1\t2\n__no_feature\t5\t6\n__alignment_not_unique\t1\t1\n_x\t1\t1\n__other\t2\t2\n"
     "__ambiguous_x\t1\t1\n__too_low_aQual\t0\t0\n__not_aligned\t1\t0\n__ambiguous\t3\t3\n",
     {}, "g 1 2 @1/0\n_x 1 1 @4/0\n__other 2 2 @5/0\n__ambiguous_x 1 1 @6/0\n"},
    // STAR's four, wherever they stand; near names are items
    {"StarSummaryNamesLeftOut",
     "N_unmapped\t9\t9\ng\t1\t2\nN_multimapping\t5\t6\nN_noFeature\t1\t1\nN_ambiguous\t2\t2\n"
     "N_unmapped2\t1\t1\nn_unmapped\t1\t0\nN_\t3\t3\nNN_noFeature\t4\t4\n",
     {}, "g 1 2 @2/0\nN_unmapped2 1 1 @6/0\nn_unmapped 1 0 @7/0\nN_ 3 3 @8/0\nNN_noFeature 4 4 @9/0\n"},
    {"QuotedIdentifierOnTheFourthLine", "id\ta\tb\ng1\t1\t2\ng2\t3\t4\n\"g3\"\t5\t6\n", {},
     "g1 1 2 @2/0\ng2 3 4 @3/0\ng3 5 6 @4/0\n"},
    {"LoneCrAfterTheFirstLine", "id\ta\tb\ng1\t1\t2\rg2\t3\t4\r", {},
     "f:2: the line holds line ends of CR alone (old Mac line ends); convert them first, for "
     "example with tr '\\r' '\\n'"},
    {"LoneCrInALaterCount", "id\ta\tb\ng1\t1\t2\ng2\t3\t4\r5\n", {},
     "f:3: the line holds line ends of CR alone (old Mac line ends); convert them first, for "
     "example with tr '\\r' '\\n'"},
    {"NumbersTakenAsAnItem", "gene\t1\t2\ng\t3\t4\n", {}, "gene 1 2 @1/0\ng 3 4 @2/0\n"},
    {"HeaderForced", "gene\t1\t2\ng\t3\t4\n", options("", "", header_rule::always), "g 3 4 @2/0\n"},
    {"ColumnsSummed", "id\ta1\ta2\tb1\tb2\ng\t1\t2\t3\t4\n", options("a1+3", "b1+b2"),
     "g 3 7 @2/0\n"},
    {"SumAboveTheRange", "id\ta\tb\tc\ng\t2147483647\t1\t0\n", options("a+b", "c"),
     "f:2: the counts of columns 2 + 3 sum to more than 2147483647"},
    {"SameColumnInBothLibraries", "id\ta\tb\tc\ng\t1\t1\t0\n", options("a+b", "c+2"),
     "f:1: -columns names the same column twice"},
    {"ColumnByFileName",
     "Geneid\t/data/run42/ctrl_1.bam\t/data/run42/treat_1.bam\ng\t1\t2\n",
     options("ctrl_1.bam", "treat_1.bam"), "g 1 2 @2/0\n"},
    {"ColumnByFileNameTwice", "Geneid\t/a/ctrl.bam\t/b/ctrl.bam\t/b/t.bam\ng\t1\t2\t3\n",
     options("ctrl.bam", "t.bam"),
     "f:1: several columns end in /ctrl.bam (/a/ctrl.bam, /b/ctrl.bam): name one in full"},
    {"ColumnByFileNameNotByPart", "Geneid\t/a/xctrl.bam\t/b/t.bam\ng\t1\t2\n",
     options("ctrl.bam", "t.bam"),
     "f:1: no column named \"ctrl.bam\" in the header (Geneid, /a/xctrl.bam, /b/t.bam)"},
    {"DecimalCounts", "g\t12.0\t1.2e+07\nh\t3.000\t0\n", {}, "g 12 12000000 @1/0\nh 3 0 @2/0\n"},
    {"FractionRefused", "g\t1\t2\nh\t2.5\t3\n", {},
     "f:2: count \"2.5\" is not a whole number; -round rounds counts to the nearest"},
    {"FractionRounded", "g\t1.5\t2\nh\t2.5\t3.4999\n", rounding(), "g 2 2 @1/0\nh 2 3 @2/0\n"},
    {"SpaceSeparatedHint", "gene a b\ng 1 2\n", {},
     "f:1: expected 3 tab-separated fields, found 1; the line looks space-separated: -sep ' ' "
     "reads it"},
    {"SemicolonSeparatedHint", "gene id;ctrl 1;treat 1\ng;1;2\n", {},
     "f:1: expected 3 tab-separated fields, found 1; the line looks semicolon-separated: -sep "
     "';' reads it"},
    {"CommaSeparatedHint", "gene,a,b\ng,1,2\n", {},
     "f:1: expected 3 tab-separated fields, found 1; the line looks comma-separated: -csv reads "
     "it"},
    {"RWriteTableWithSpaces", "\"a\" \"b\"\n\"g 1\" 1 2\n", with_separator(' '), "g 1 1 2 @2/0\n"},
    {"HtseqFileHint", "geneA\t5\ngeneB\t3\n", {},
     "f:1: expected 3 tab-separated fields, found 2; a file of identifiers and one count "
     "(htseq-count) holds one library: -join FILE1 FILE2 pairs two of them"},
    {"QuotedIdentifierWithTabs", "\"a\tb\"\t8\t49\n", {},
     "f:1: identifier \"a\tb\" holds a tab, which the output cannot carry"},
    {"NulInTheHeader", std::string("id\tx\0\ty\ng\t1\t2\n", sizeof "id\tx\0\ty\ng\t1\t2\n" - 1), {},
     "f:1: a NUL byte in the line"},
    {"NulInALaterItem",
     std::string("id\tx\ty\ng\t1\t2\nh\0\t1\t2\n", sizeof "id\tx\ty\ng\t1\t2\nh\0\t1\t2\n" - 1), {},
     "f:3: a NUL byte in the line"},
    {"KeptColumns", "id\tname\tlen\ta\tb\ng\tABC\t700\t1\t2\n",
     keeping("a", "b", {"name", "3"}), "g 1 2 @2/0 [ABC\t700]\n"},
    {"KeptFieldWithATab", "id,name,a,b\ng,\"A\tB\",1,2\n", [] {
         read_options o = keeping("a", "b", {"name"});
         o.separator = ',';
         return o;
     }(),
     "f:2: field \"A\tB\" holds a tab, which the output cannot carry"},
};

class ReadCases : public ::testing::TestWithParam<read_case> {};
void PrintTo(const read_case &c, std::ostream *os) { *os << c.name; }

TEST_P(ReadCases, ReadAsWorkedOut) {
    const read_case &c = GetParam();
    table t;
    std::string error;
    const bool ok = read_table("f", c.text.data(), c.text.size(), t, &error, 1, c.options);
    EXPECT_EQ(ok ? describe(t) : error, c.want);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadCases, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<read_case> &info) {
                             return std::string(info.param.name);
                         });

// What the tool reports of a file: its first line (header or item), the
// libraries' columns and names, the summary lines left out.
TEST(ReadTable, Notes) {
    const std::string text = "# v2\nGeneid\tLength\t/d/a.bam\t/d/b.bam\ng\t700\t1\t2\n"
                             "__no_feature\t0\t9\t9\n__ambiguous\t0\t1\t1\n";
    table t;
    std::string error;
    ASSERT_TRUE(read_table("f", text.data(), text.size(), t, &error, 1, options("Length", "a.bam+4")))
        << error;
    ASSERT_EQ(t.notes.size(), 1u);
    const file_notes &n = t.notes[0];
    EXPECT_TRUE(n.has_first && n.first_is_header && n.chosen);
    EXPECT_EQ(n.first_line, 2u);
    EXPECT_EQ(n.first_text, "Geneid\tLength\t/d/a.bam\t/d/b.bam");
    EXPECT_EQ(n.summary_lines, 2u);
    EXPECT_EQ(n.summary_ids, (std::vector<std::string>{"__no_feature", "__ambiguous"}));
    EXPECT_EQ(n.library[0], std::vector<int>{2});
    EXPECT_EQ(n.library[1], (std::vector<int>{3, 4}));
    EXPECT_EQ(n.names, (std::vector<std::string>{"Geneid", "Length", "/d/a.bam", "/d/b.bam"}));
    const std::string items = "g\t1\t2\n";
    table u;
    ASSERT_TRUE(read_table("u", items.data(), items.size(), u, &error));
    EXPECT_TRUE(u.notes[0].has_first && !u.notes[0].first_is_header && !u.notes[0].chosen);
    EXPECT_EQ(u.notes[0].first_text, "g\t1\t2");
    EXPECT_TRUE(u.notes[0].names.empty());
}

// Repeated identifiers, counted, the first named with the item it repeats;
// identifiers that share a prefix or a hash slot's neighbourhood are not
// repeats.
TEST(ReadTable, Repeats) {
    std::string text = "a\t1\t1\nab\t1\t1\nb\t1\t1\n";
    for (int i = 0; i < 5000; i++) text += "g" + std::to_string(i) + "\t1\t1\n";
    table t;
    std::string error;
    ASSERT_TRUE(read_table("f", text.data(), text.size(), t, &error)) << error;
    EXPECT_EQ(find_repeats(t).count, 0u);
    text += "b\t2\t2\ng17\t1\t1\na\t3\t3\n";
    table u;
    ASSERT_TRUE(read_table("f", text.data(), text.size(), u, &error)) << error;
    const repeats r = find_repeats(u);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(u.line[r.first], 5004u);
    EXPECT_EQ(u.line[r.earlier], 3u);
    // Empty identifiers repeat each other too (and their text may be no
    // memory at all).
    const std::string empty = "\t1\t1\n\t2\t2\n";
    table v;
    ASSERT_TRUE(read_table("f", empty.data(), empty.size(), v, &error)) << error;
    EXPECT_EQ(find_repeats(v).count, 1u);
}

// The same on a table searched in parts on several threads: repeats of
// an item far before (the first at 50000, then 20 more from 60000 on), of
// an item just before, and of one the table holds again at its end; the
// first of them in the table's order is named.
TEST(ReadTable, RepeatsOnSeveralThreads) {
    std::string text;
    for (int i = 0; i < 100000; i++) {
        const bool later = i >= 60000 && i < 80000 && i % 1000 == 0;
        const std::string id = i == 50000   ? "g123"
                               : later      ? "g" + std::to_string(i / 1000)
                               : i == 30000 ? "g99999"
                               : i == 80000 || i == 80001 ? ""
                                                          : "g" + std::to_string(i);
        text += id + "\t1\t1\n";
    }
    table t;
    std::string error;
    ASSERT_TRUE(read_table("f", text.data(), text.size(), t, &error)) << error;
    for (int threads : {1, 2, 8}) {
        const repeats r = find_repeats(t, threads);
        EXPECT_EQ(r.count, 23u) << threads;
        EXPECT_EQ(r.first, 50000u) << threads;
        EXPECT_EQ(r.earlier, 123u) << threads;
    }
}

// Count fields, by hand: digits, decimals whose fraction is zero (read
// exactly, so that a fraction far down is not lost), other fractions
// refused or, when rounding, rounded to the nearest whole number with ties
// to even (R's round(0.5) is 0, round(2.5) 2, round(3.5) 4).
TEST(ReadTable, CountFields) {
    struct count_case {
        const char *text;
        bool round;
        count_reading want;
        int32_t value;
    } cases[] = {
        {"0", false, count_reading::ok, 0},
        {"2147483647", false, count_reading::ok, 2147483647},
        {"0000000000012", false, count_reading::ok, 12},
        {"12.0", false, count_reading::ok, 12},
        {"1.2e+07", false, count_reading::ok, 12000000},
        {"3.000", false, count_reading::ok, 3},
        {"1E3", false, count_reading::ok, 1000},
        {"5.", false, count_reading::ok, 5},
        {".0", false, count_reading::ok, 0},
        {"100e-2", false, count_reading::ok, 1},
        {"0e99999999", false, count_reading::ok, 0},
        {"2.147483647e9", false, count_reading::ok, 2147483647},
        {"2147483648", false, count_reading::bad, 0},
        {"2.147483648e9", false, count_reading::bad, 0},
        {"1e10", false, count_reading::bad, 0},
        {"2.5", false, count_reading::fraction, 0},
        {"1e-1", false, count_reading::fraction, 0},
        {"12.0000000000000001", false, count_reading::fraction, 0},
        {"2.5", true, count_reading::ok, 2},
        {"3.5", true, count_reading::ok, 4},
        {"0.5", true, count_reading::ok, 0},
        {"12.4867", true, count_reading::ok, 12},
        {"12.5000001", true, count_reading::ok, 13},
        {"2147483647.4", true, count_reading::ok, 2147483647},
        {"2147483647.5", true, count_reading::bad, 0},
        {"-0.4", true, count_reading::bad, 0},
    };
    for (const count_case &c : cases) {
        int32_t v = -1;
        const char *end = c.text + std::strlen(c.text);
        EXPECT_EQ(parse_count(c.text, end, c.round, &v), c.want) << c.text;
        if (c.want == count_reading::ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t v;
    for (const char *bad : {"", "+1", "-1", " 1", "1 ", "0x10", "1e", "e5", ".", "NA", "1.2.3",
                            "inf", "nan", "1,5", "1e+"})
        EXPECT_EQ(parse_count(bad, bad + std::strlen(bad), true, &v), count_reading::bad) << bad;
}

// The common three-column line is read in one pass of its own: lines of
// that form and near misses read as the same lines comma-separated,
// which every line takes the general way.
TEST(ReadTable, CommonLinesReadAsAnyLine) {
    const char *const lines[] = {"g1\t3\t4", "g2\t007\t0", "\t5\t6", "__no_feature\t9\t9",
                                 "__ambiguous\t0\t1", "a b\t1\t2", "a\"b\t1\t2", "#N/A\t1\t2",
                                 "  ", "", "x\t2147483647\t0", "__\t1\t1", "u\t0\t00",
                                 "s\t1.0\t2", "\"q\"\t1\t2"};
    unsigned r = 1;
    std::string tsv = "g0\t1\t1\n";
    for (int i = 0; i < 3000; i++) {
        r = r * 1103515245u + 12345u;
        tsv += lines[(r >> 16) % (sizeof lines / sizeof lines[0])];
        tsv += (r >> 8) % 3 ? "\n" : "\r\n";
    }
    tsv += "last\t1\t2";  // no line end
    std::string csv = tsv;
    std::replace(csv.begin(), csv.end(), '\t', ',');
    table a, b;
    std::string error;
    ASSERT_TRUE(read_table("f", tsv.data(), tsv.size(), a, &error, 1, options())) << error;
    read_options comma = options();
    comma.separator = ',';
    ASSERT_TRUE(read_table("f", csv.data(), csv.size(), b, &error, 1, comma)) << error;
    EXPECT_GT(a.size(), 1500u);
    EXPECT_EQ(describe(a), describe(b));
    EXPECT_EQ(a.notes[0].summary_lines, b.notes[0].summary_lines);
    // Near misses are refused at the same line either way.
    for (const char *bad : {"q\t1\t22 ", "r\t 1\t2", "t\t2147483648\t0", "v\t1\t2\t",
                            "w\t1\r\t2", "i\rd\t1\t2"}) {
        std::string text = tsv.substr(0, tsv.find("\n", 200) + 1);
        const std::string at = "f:" + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + ":";
        text += bad + std::string("\nz\t1\t1\n");
        std::string comma_text = text;
        std::replace(comma_text.begin(), comma_text.end(), '\t', ',');
        std::string e1, e2;
        table c, d;
        EXPECT_FALSE(read_table("f", text.data(), text.size(), c, &e1, 1, options())) << bad;
        EXPECT_FALSE(read_table("f", comma_text.data(), comma_text.size(), d, &e2, 1, comma)) << bad;
        EXPECT_EQ(e1.substr(0, at.size()), at) << e1;
        EXPECT_EQ(e2.substr(0, at.size()), at) << e2;
    }
}

// Several megabytes, so that the reader splits them over threads; with
// `note`, a fourth column.
std::string big_table(size_t lines, bool comments_first, bool note = false) {
    std::string s;
    if (comments_first)
        while (s.size() < (3u << 20)) s += "# a long comment block before anything else\n";
    s += note ? "gene\tone\ttwo\tnote\n" : "gene\tone\ttwo\n";
    unsigned r = 7;
    for (size_t i = 0; i < lines; i++) {
        r = r * 1103515245u + 12345u;
        s += "g" + std::to_string(i) + "\t" + std::to_string(r >> 20) + "\t" +
             std::to_string((r >> 4) & 1023) + (note ? "\tn" + std::to_string(i % 77) : "") +
             (i % 3 ? "\n" : "\r\n");
        // After the header a line starting with # is an item, in every
        // piece the threads read.
        if (i % 1000 == 0) s += "#N/A" + std::to_string(i) + "\t1\t2" + (note ? "\t" : "") + "\n\n";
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
        EXPECT_EQ(one.size(), 300300u);
        EXPECT_EQ(first_difference(describe(one), describe(four)), "");
    }
    // Two files into one table, a field kept; the second ends without a
    // line end.
    const std::string a = big_table(200000, false, true), b = big_table(250000, true, true);
    read_options o = options("one", "two");
    o.keep = {"note"};
    table one, eight;
    std::string error;
    for (const std::string *text : {&a, &b}) {
        size_t size = text->size();
        while (text == &b && ((*text)[size - 1] == '\n' || (*text)[size - 1] == '\r')) size--;
        ASSERT_TRUE(read_table("f", text->data(), size, one, &error, 1, o)) << error;
        ASSERT_TRUE(read_table("g", text->data(), size, eight, &error, 8, o)) << error;
    }
    EXPECT_EQ(eight.size(), 450450u);
    EXPECT_EQ(first_difference(describe(one), describe(eight)), "");
    size_t length;
    const char *kept = eight.kept(eight.size() - 1, &length);
    EXPECT_EQ(std::string(kept, length), "n" + std::to_string(249999 % 77));
}

// A file large enough to be loaded on several threads: as on one thread,
// from the standard input's position on, leaving that position at the
// end; and a NUL byte in it named at the same line.
TEST(InputBytes, LargeFileOnThreadsAsOnOne) {
    const std::string path = ::testing::TempDir() + "quorvel_large_input.tsv";
    std::string text = "skipped\n" + big_table(600000, false);
    ASSERT_GT(text.size(), size_t{9} << 20);
    auto write_file = [&] {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(std::fclose(f), 0);
    };
    write_file();
    for (int threads : {1, 8}) {
        std::string error;
        input_bytes whole;
        ASSERT_TRUE(whole.load(path.c_str(), threads, &error)) << error;
        EXPECT_TRUE(std::string(whole.text(), whole.size()) == text) << threads;

        const int fd = open(path.c_str(), O_RDONLY), saved = dup(0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, 8, SEEK_SET), 8);
        ASSERT_EQ(dup2(fd, 0), 0);
        input_bytes rest;
        const bool ok = rest.load("-", threads, &error);
        const off_t left_at = lseek(0, 0, SEEK_CUR);
        dup2(saved, 0);
        close(saved);
        close(fd);
        ASSERT_TRUE(ok) << error;
        EXPECT_TRUE(std::string(rest.text(), rest.size()) == text.substr(8)) << threads;
        EXPECT_EQ(left_at, static_cast<off_t>(text.size())) << threads;
    }
    const size_t at = text.size() * 7 / 8;
    text[at] = '\0';
    write_file();
    const std::string line = std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    for (int threads : {1, 8}) {
        std::string error;
        input_bytes in;
        EXPECT_FALSE(in.load(path.c_str(), threads, &error));
        EXPECT_EQ(error.substr(0, path.size() + 1 + line.size() + 1), path + ":" + line + ":") << error;
    }
    std::remove(path.c_str());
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

// format_g and format_g10 against the C library's own "%g" and "%.10g".
void expect_as_printf(double v) {
    char want[64], got[64];
    std::snprintf(want, sizeof want, "%g", v);
    *format_g(got, v) = '\0';
    ASSERT_STREQ(got, want) << std::hexfloat << v;
    std::snprintf(want, sizeof want, "%.10g", v);
    *format_g10(got, v) = '\0';
    ASSERT_STREQ(got, want) << std::hexfloat << v;
}

// Doubles of every size: random bit patterns, and random fractions
// times 2^-k down to the subnormals.
TEST(FormatG, SameAsPrintfOnValuesOfEverySize) {
    unsigned long long r = 88172645463325252ull;
    for (int i = 0; i < 300000; i++) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        double v;
        std::memcpy(&v, &r, sizeof v);
        if (i % 2) v = static_cast<double>(r >> 11) * 0x1p-53 * std::ldexp(1.0, -(i % 1100));
        expect_as_printf(v);
    }
    for (double v : {0.0, -0.0, 0.2265625, 1234565.0, 9.9999950000000002, 1e-5, 1e-4, 999999.5,
                     0.015625, 1.0, -1.0, 0.5, 5e-324, -std::nan(""), HUGE_VAL, -HUGE_VAL})
        expect_as_printf(v);
}

// Where rounding is closest to going either way: exact ties (k + 1/2,
// rounded to even), decimals one digit longer than kept ending in 5 and
// their neighbours a few steps away (at every magnitude, where the digits
// come from 128-bit integers and where from long double), and powers of
// ten and their neighbours (where the exponent changes).
TEST(FormatG, SameAsPrintfNearTiesAndPowersOfTen) {
    for (double k : {100000.0, 123456.0, 999998.0, 999999.0, 1e9, 1234567890.0, 9999999999.0})
        for (int d = 0; d < 4; d++) {
            expect_as_printf(k + d + 0.5);
            expect_as_printf(-(k + d + 0.5));
        }
    unsigned long long r = 2463534242ull;
    char text[64];
    for (int i = 0; i < 20000; i++) {
        r ^= r << 13;
        r ^= r >> 7;
        r ^= r << 17;
        const int kept = i % 2 ? 10 : 6;
        const int exponent = static_cast<int>(r % 640) - 320;
        // `kept` digits of a 10-digit number, then a 5: "1234565e-20"
        std::snprintf(text, sizeof text, "%llu", r % 9000000000ull + 1000000000ull);
        std::snprintf(text + kept, sizeof text - static_cast<size_t>(kept), "5e%d", exponent);
        const double tie = std::strtod(text, nullptr);
        double below = tie, above = tie;
        for (int step = 0; step < 3; step++) {
            expect_as_printf(below);
            expect_as_printf(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
        }
    }
    for (int e = -323; e <= 308; e++) {
        std::snprintf(text, sizeof text, "1e%d", e);
        double below = std::strtod(text, nullptr), above = below;
        for (int step = 0; step < 3; step++) {
            expect_as_printf(below);
            expect_as_printf(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
        }
    }
}

}  // namespace
