/*
 * Checks the running statistics of VkStats through its public calls: what a fresh object reports,
 * what adding values gives, how far the last value can be taken back, and what a reset keeps. Each
 * test builds its own objects, so the tests share no state and may run in any order.
 */
#include "VkStats.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(VkStats, Fresh) {
    VkStats s;
    EXPECT_EQ(s.GetMin(), DBL_MAX);
    EXPECT_EQ(s.GetMax(), 0);
    EXPECT_EQ(s.GetMean(), 0);
    EXPECT_EQ(s.GetVariance(), 0);
    EXPECT_EQ(s.GetStdDev(), 0);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_TRUE(std::isinf(s.GetLast()));
    // With nothing to take back, the call answers infinity and leaves the count at 0.
    EXPECT_TRUE(std::isinf(s.RemoveLast()));
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(VkStats, AddAndRemoveLast) {
    VkStats s;
    for (double x : {3.0, 1.0, 2.0}) s.Add(x);
    EXPECT_EQ(s.GetMin(), 1);
    EXPECT_EQ(s.GetMax(), 3);
    EXPECT_DOUBLE_EQ(s.GetMean(), 2);
    // The two use different divisors: the squared deviations 1 + 1 + 0 are divided by 3 for the
    // variance, but by 3 - 1 = 2 for the deviation.
    EXPECT_NEAR(s.GetVariance(), 2.0 / 3, 1e-12);
    EXPECT_NEAR(s.GetStdDev(), 1, 1e-12);
    EXPECT_EQ(s.GetLast(), 2);
    EXPECT_EQ(s.RemoveLast(), 2);
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.GetMin(), 1);
    EXPECT_EQ(s.GetMax(), 3);
    EXPECT_DOUBLE_EQ(s.GetMean(), 2);
    EXPECT_TRUE(std::isinf(s.RemoveLast())) << "only one value can be taken back";
    EXPECT_EQ(s.GetCount(), 2);

    VkStats t;
    t.Add(5);
    t.Add(9);
    EXPECT_EQ(t.RemoveLast(), 9);
    EXPECT_EQ(t.GetMax(), 5) << "the extremes before the last value come back";
    EXPECT_EQ(t.GetStdDev(), 0) << "one value";
}

TEST(VkStats, NegativeValuesAndReset) {
    VkStats s;
    s.Add(-2);
    s.Add(-4);
    EXPECT_EQ(s.GetMax(), 0) << "the maximum starts at 0";
    EXPECT_EQ(s.GetMin(), -4);
    EXPECT_DOUBLE_EQ(s.GetMean(), -3);
    s.Reset();
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetMin(), DBL_MAX);
    EXPECT_EQ(s.GetMean(), 0);
    EXPECT_EQ(s.GetLast(), -4) << "reset leaves the last value";
}

TEST(VkStats, EqualValuesNeverGiveANegativeVariance) {
    VkStats s;
    for (int i = 0; i < 1000; ++i) s.Add(0.1);
    EXPECT_GE(s.GetVariance(), 0);
    EXPECT_FALSE(std::isnan(s.GetStdDev()));
    EXPECT_NEAR(s.GetStdDev(), 0, 1e-6);
}

} // namespace
