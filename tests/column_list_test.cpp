// The column-list rule every front end shares: how a list splits, how a
// quoted name is read, and which of a whole name and a sum an entry is.
// The expected columns are read off each header by hand.
#include <quorvel/quorvel.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct split_case {
    const char *list;
    std::vector<std::string> entries;  // empty: refused with `message`
    const char *message;
};

TEST(ColumnList, Splits) {
    const split_case cases[] = {
        {"a,b", {"a", "b"}, ""},
        {"a+b,c", {"a+b", "c"}, ""},
        {"\"CD4+\",\"CD8+\"", {"\"CD4+\"", "\"CD8+\""}, ""},
        {"\"x,y\",z", {"\"x,y\"", "z"}, ""},
        {"\"say \"\"hi\"\"\",b", {"\"say \"\"hi\"\"\"", "b"}, ""},
        {"a,,b", {}, "\"a,,b\" has an empty entry"},
        {"a,", {}, "\"a,\" has an empty entry"},
        {"\"a,b", {}, "the quote in \"\"a,b\" is not closed"},
        {"\"a\"b,c", {}, "text after the closing quote in \"a\"b: a quoted name ends at its closing "
                         "quote, and then comes \"+\", \",\" or the end"},
    };
    for (const split_case &c : cases) {
        std::vector<std::string> entries;
        std::string message;
        const bool ok = quorvel::split_column_list(c.list, &entries, &message);
        EXPECT_EQ(ok, !c.entries.empty()) << c.list;
        if (ok) EXPECT_EQ(entries, c.entries) << c.list;
        else EXPECT_EQ(message, c.message) << c.list;
    }
}

struct resolve_case {
    const char *entry;
    std::vector<int> columns;  // from 0; empty: refused with `message`
    const char *message;
};

TEST(ColumnList, ResolvesNamesSumsAndQuotes) {
    const std::vector<std::string> header = {"id", "WT", "WT+dox", "KO", "CD4+", "CD8+", "a,b",
                                             "/run/ctrl.bam", "2", "say \"hi\""};
    const int fields = static_cast<int>(header.size());
    const resolve_case cases[] = {
        // a whole name before a sum; here dox is no column, so no doubt
        {"WT+dox", {2}, ""},
        {"CD4+", {4}, ""},
        {"\"CD8+\"", {5}, ""},
        {"WT+KO", {1, 3}, ""},
        {"\"WT\"+\"KO\"", {1, 3}, ""},
        {"\"a,b\"", {6}, ""},
        {"ctrl.bam", {7}, ""},
        {"2", {1}, ""},        // a number is a position
        {"\"2\"", {8}, ""},    // quoted, the column named 2
        {"\"say \"\"hi\"\"\"", {9}, ""},
        {"WT+", {}, "no column named \"WT+\" in the header (id, WT, WT+dox, KO, CD4+, CD8+, a,b, "
                    "/run/ctrl.bam, 2, say \"hi\")"},
        {"11", {}, "there is no column 11 (the lines have 10 fields)"},
    };
    for (const resolve_case &c : cases) {
        std::vector<int> columns;
        std::string message;
        const bool ok = quorvel::resolve_column_entry(c.entry, header, fields, &columns, &message);
        EXPECT_EQ(ok, !c.columns.empty()) << c.entry << ": " << message;
        if (ok) EXPECT_EQ(columns, c.columns) << c.entry;
        else EXPECT_EQ(message, c.message) << c.entry;
    }
}

// Where both readings name columns, neither is taken.
TEST(ColumnList, RefusesAnEntryThatReadsBothWays) {
    const std::vector<std::string> header = {"id", "WT", "dox", "WT+dox"};
    std::vector<int> columns;
    std::string message;
    EXPECT_FALSE(quorvel::resolve_column_entry("WT+dox", header, 4, &columns, &message));
    EXPECT_EQ(message, "\"WT+dox\" names column 4 and also the sum of columns 2 + 3: quote the name "
                       "for the one column (\"WT+dox\" with its quotes; in a shell '\"WT+dox\"') or "
                       "its parts for the sum (\"WT\"+\"dox\")");
    ASSERT_TRUE(quorvel::resolve_column_entry("\"WT+dox\"", header, 4, &columns, &message));
    EXPECT_EQ(columns, std::vector<int>{3});
    ASSERT_TRUE(quorvel::resolve_column_entry("\"WT\"+\"dox\"", header, 4, &columns, &message));
    EXPECT_EQ(columns, (std::vector<int>{1, 2}));
}

TEST(ColumnList, ByNumber) {
    EXPECT_TRUE(quorvel::column_entry_by_number("4"));
    EXPECT_TRUE(quorvel::column_entry_by_number("2+4"));
    EXPECT_FALSE(quorvel::column_entry_by_number("\"4\""));
    EXPECT_FALSE(quorvel::column_entry_by_number("2+ctrl"));
    EXPECT_FALSE(quorvel::column_entry_by_number("CD4+"));
}

}  // namespace
