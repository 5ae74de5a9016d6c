// Rows of equal counts found as one class; rows that differ in any one of
// the libraries looked at (and only there) kept apart; values worked by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/stats/row_classes.h"

namespace {

using quorvel::detail::classify_rows;

TEST(RowClasses, EqualRowsShareTheFirst) {
    // Libraries 0 and 2 looked at; library 1 differs on every row.
    const std::vector<int32_t> a = {0, 5, 0, 5, 7, 0, -1, 5};
    const std::vector<int32_t> b = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int32_t> c = {0, 3, 0, 4, 3, 1, -1, 3};
    const int32_t *columns[] = {a.data(), b.data(), c.data()};
    const size_t libraries[] = {0, 2};
    const auto r = classify_rows(columns, libraries, 2, a.size());
    EXPECT_EQ(r.first, (std::vector<size_t>{0, 1, 3, 4, 5, 6}));
    EXPECT_EQ(r.of, (std::vector<size_t>{0, 1, 0, 3, 4, 5, 6, 1}));
    EXPECT_EQ(r.id, (std::vector<size_t>{0, 1, 0, 2, 3, 4, 5, 1}));
    // All three: no two rows equal.
    const size_t all[] = {0, 1, 2};
    const auto each = classify_rows(columns, all, 3, a.size());
    EXPECT_EQ(each.first.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(each.of[i], i);
}

// Many rows in few classes, past the table's first growth: every item
// finds the first of its counts.
TEST(RowClasses, ManyRows) {
    const size_t n = 100000;
    std::vector<int32_t> a(n), b(n);
    for (size_t i = 0; i < n; i++) {
        a[i] = static_cast<int32_t>(i % 97);
        b[i] = static_cast<int32_t>(i % 89);
    }
    const int32_t *columns[] = {a.data(), b.data()};
    const size_t libraries[] = {0, 1};
    const auto r = classify_rows(columns, libraries, 2, n);
    EXPECT_EQ(r.first.size(), 97u * 89u);  // the residues repeat with period 97 * 89
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(r.of[i], i % (97 * 89)) << i;
        ASSERT_EQ(r.id[i], i % (97 * 89)) << i;
    }
}

}  // namespace
