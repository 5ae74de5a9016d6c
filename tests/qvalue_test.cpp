// Benjamini-Hochberg q-values against examples worked by hand.
#include "lib/stats/qvalue.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::detail;

namespace {

// p sorted: 0.005 0.01 0.03 0.04 0.5 (m = 5); m p / rank: 0.025 0.025 0.05
// 0.05 0.5; the running minimum from the largest rank down leaves them.
TEST(BhQvalues, WorkedExample) {
    const double p[] = {0.01, 0.04, 0.03, 0.005, 0.5};
    const bool has[] = {true, true, true, true, true};
    double q[5];
    bh_qvalues(p, has, 5, q);
    const double want[] = {0.025, 0.05, 0.05, 0.025, 0.5};
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(q[i], want[i]) << i;
}

// m p / rank is 0.04 for rank 1 but 0.021 for rank 2: the smaller wins.
TEST(BhQvalues, RunningMinimumFromAbove) {
    const double p[] = {0.02, 0.021};
    const bool has[] = {true, true};
    double q[2];
    bh_qvalues(p, has, 2, q);
    EXPECT_DOUBLE_EQ(q[0], 0.021);
    EXPECT_DOUBLE_EQ(q[1], 0.021);
}

// Items without a p-value neither get a q-value nor count in m.
TEST(BhQvalues, ItemsWithoutPValues) {
    const double p[] = {0.01, 123.0, 0.02, 0.04};
    const bool has[] = {true, false, true, true};
    double q[] = {-1, -1, -1, -1};
    bh_qvalues(p, has, 4, q);
    EXPECT_DOUBLE_EQ(q[0], 0.03);  // 3 * 0.01 / 1
    EXPECT_EQ(q[1], -1);
    EXPECT_DOUBLE_EQ(q[2], 0.03);  // min(3 * 0.02 / 2, 0.04)
    EXPECT_DOUBLE_EQ(q[3], 0.04);  // 3 * 0.04 / 3
}

TEST(BhQvalues, TiesShareTheirQValue) {
    const double p[] = {0.2, 0.1, 0.2, 0.2};
    const bool has[] = {true, true, true, true};
    double q[4];
    bh_qvalues(p, has, 4, q);
    EXPECT_DOUBLE_EQ(q[1], 0.2);  // min(4 * 0.1 / 1, 4 * 0.2 / 4)
    for (int i : {0, 2, 3}) EXPECT_DOUBLE_EQ(q[i], 0.2);
}

}  // namespace
