// The table writer: the bytes written on several threads, in pieces of
// any size (one row, a few, more pieces than the window holds), are those
// written on one thread in one piece.
#include "front/quorvel_table/table_output.h"
#include "input/table_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What write_table writes, caught in memory.
std::string written(const table &t, const quorvel::table_result &r, output_columns columns,
                    int threads, size_t rows) {
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(write_table(f, t, r, columns, threads, rows));
    std::fclose(f);
    std::string s(text, size);
    std::free(text);
    return s;
}

// Rows of every kind: repeated pairs and new ones, x = y = 0 (left out,
// q_value NA), identifiers from empty to 300 bytes, a kept column.
TEST(WriteTable, PiecesOnThreadsGiveTheBytesOfOnePiece) {
    std::string input = "id\tx\ty\tnote\n";
    for (int i = 0; i < 3000; i++) {
        const std::string id = i % 97 == 5 ? std::string(300, static_cast<char>('a' + i % 26))
                               : i % 89 == 3 ? std::string()
                                             : "g" + std::to_string(i);
        input += id + "\t" + std::to_string(i % 7 == 0 ? 0 : i % 53) + "\t" +
                 std::to_string(i % 11 == 0 ? 0 : (i * 7) % 61) + "\tn" + std::to_string(i) + "\n";
    }
    read_options o;
    o.header = header_rule::always;
    o.count_columns[0] = "x";
    o.count_columns[1] = "y";
    o.keep = {"note"};
    table t;
    std::string error;
    ASSERT_TRUE(read_table("t", input.data(), input.size(), t, &error, 1, o)) << error;
    ASSERT_EQ(t.size(), 3000u);
    for (bool interval : {false, true}) {
        quorvel::table_options to;
        to.interval = interval;
        to.significance = 0.05;
        quorvel::table_result r;
        ASSERT_EQ(quorvel::compute_table(t.x.data(), t.y.data(), t.size(), to, &r),
                  quorvel::status::ok);
        output_columns columns;
        columns.bounds = columns.change = interval;
        const std::string one = written(t, r, columns, 1, 1 << 20);
        ASSERT_EQ(one.compare(0, 10, "id\tnote\tx\t"), 0);
        ASSERT_EQ(std::count(one.begin(), one.end(), '\n'), 3001);
        for (int threads : {1, 2, 3, 8})
            for (size_t rows : {size_t{1}, size_t{7}, size_t{100}, size_t{2999}, size_t{3000}})
                EXPECT_TRUE(written(t, r, columns, threads, rows) == one)
                    << threads << " threads, pieces of " << rows << " rows";
    }
}

}  // namespace
