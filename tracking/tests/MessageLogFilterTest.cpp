// The message log's bounds and copies, and the pose filters.
#include "ATFilter.h"
#include "MessageLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Checks how MessageLog limits its entries and copies text out, then how ATFilterList keeps its
// filters and how OffsetFilter changes a pose. The list test shares one log with the filters and
// reads the list's refusals from the log's last text. OffsetFilter is driven through numbered
// attributes, set before a Process call; angles go in as degrees while the poses hold radians. In
// the log test, 4096 additions leave the newest 2048, m2049 to m4096, and one more makes 2049, so
// old entries go in bulk and not one per addition.
TEST(MessageLog, EmptyLogAndTrim) {
    MessageLog log;
    EXPECT_EQ(log.LastText(), "");
    EXPECT_EQ(log.At(0).time, 0);
    EXPECT_EQ(log.At(0).level, 0);
    for (int i = 1; i <= 4096; ++i) log.Format(i % 7, "m%d", i);
    ASSERT_EQ(log.Count(), 2048);
    EXPECT_EQ(log.At(0).text, "m2049");
    EXPECT_EQ(log.Last().text, "m4096");
    log.Add(0, "x");
    EXPECT_EQ(log.Count(), 2049);
}

TEST(MessageLog, CopiesAreCutAndTerminated) {
    MessageLog log;
    const std::string longText(5000, 'q');
    log.Format(0, "%s", longText.c_str());
    EXPECT_EQ(log.LastText().size(), 4095u);
    log.Add(3, "Closing");
    char buf[8];
    // Filled with X so that a missing terminator would show up in the string comparison.
    std::memset(buf, 'X', sizeof buf);
    int64_t time = -1;
    int level = -1;
    // A length of 3 leaves room for two characters and the terminator, so "Closing" becomes "Cl".
    ASSERT_TRUE(log.GetEntry(1, &time, &level, buf, 3));
    EXPECT_STREQ(buf, "Cl"); // terminated within the length
    EXPECT_EQ(level, 3);
    EXPECT_GT(time, 0);
    level = 99;
    // Two entries exist, so index 2 is past the end; the call fails and leaves level as it was.
    EXPECT_FALSE(log.GetEntry(2, nullptr, &level, buf, 8));
    EXPECT_EQ(level, 99);
}

constexpr float kDeg = 0.017453292f;

TEST(Filters, ListAddMoveAndAddByType) {
    MessageLog log;
    ATFilterList list;
    list.SetLog(&log);
    EXPECT_EQ(list.AddFilter(3), -1);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.Add(nullptr), -1);
    auto* a = new OffsetFilter;
    auto* b = new OffsetFilter;
    // The test does not delete the filters it hands over, and it does not touch b again once
    // Remove has taken it out.
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(a->Log(), &log);
    EXPECT_FALSE(list.Move(0, true));
    // The whole message is compared, so its spelling must stay the same as in the list's own text.
    EXPECT_EQ(log.LastText(), "Unable to move index 0 up.  Cuurrent filter list size: 2.");
    // Moving index 0 down swaps the pair to b, a; Remove(0) later takes out b and leaves a in
    // front.
    EXPECT_TRUE(list.Move(0, false));
    EXPECT_EQ(list.At(0), b);
    EXPECT_FALSE(list.Move(5, false));
    EXPECT_EQ(log.LastText(), "Filter index 5 invalid.  Cuurrent filter list size: 2.");
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_FALSE(list.Remove(2));
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.At(0), a);
    ATFilterList copy = list;
    EXPECT_EQ(copy.Size(), 1);
    // Copying the list makes a new filter, so the two lists do not share one object.
    EXPECT_NE(copy.At(0), a);
}

TEST(Filters, OffsetFilterCases) {
    {
        OffsetFilter f; // Subtract is on by default
        const float yaw[3] = {10, 0, 0};
        ASSERT_TRUE(f.SetAttributeFloatArray(2, 3, yaw));
        euler e{0.5f, 0.2f, 0.1f};
        f.ProcessEuler(e);
        // 10 degrees are 0.1745 radians, so a yaw of 0.5 becomes about 0.3255.
        EXPECT_NEAR(e.yaw, 0.5f - 10 * kDeg, 1e-6);
        EXPECT_FLOAT_EQ(e.pitch, 0.2f);
        EXPECT_FLOAT_EQ(e.roll, 0.1f);
        float back[3];
        ASSERT_TRUE(f.GetAttributeFloatArray(2, 3, back));
        EXPECT_NEAR(back[0], 10, 1e-4);
    }
    for (bool pre : {true, false}) {
        OffsetFilter f;
        const float d[3] = {1, 0, 0};
        f.SetAttributeFloatArray(1, 3, d);
        // With attribute 5 off, the offset is added instead of subtracted. Attribute 4 decides
        // whether it is turned by the pose first: (1,0,0) turned 90 degrees about z lands on
        // (0,1,0), otherwise it stays on x.
        f.SetAttributeInt(5, 0);
        f.SetAttributeInt(4, pre ? 1 : 0);
        vctr3 p{};
        quaternion q{std::cos(0.7853982f), 0, 0, std::sin(0.7853982f)}; // 90 degrees about z
        f.ProcessPose(p, q);
        EXPECT_NEAR(p.x, pre ? 0 : 1, 1e-6) << pre;
        EXPECT_NEAR(p.y, pre ? 1 : 0, 1e-6) << pre;
    }
    {
        OffsetFilter f; // identity offset: the Euler scale is not applied
        const float scale[3] = {2, 2, 2};
        f.SetAttributeFloatArray(6, 3, scale);
        // A turn of 0.5 radians, stored as its half angle; a scale of 2 would make it 1 radian if
        // it were applied.
        quaternion q{std::cos(0.25f), 0, 0, std::sin(0.25f)};
        const quaternion in = q;
        f.ProcessQuaternion(q);
        EXPECT_FLOAT_EQ(q.w, in.w);
        EXPECT_FLOAT_EQ(q.z, in.z);
    }
    {
        OffsetFilter f; // a zero quaternion offset turns nothing and makes no NaN
        const float zero[4] = {0, 0, 0, 0};
        ASSERT_TRUE(f.SetAttributeFloatArray(3, 4, zero));
        quaternion q{0.8f, 0.6f, 0, 0};
        f.ProcessQuaternion(q);
        EXPECT_FLOAT_EQ(q.w, 0.8f);
        EXPECT_FALSE(std::isnan(q.x));
    }
    {
        OffsetFilter f;
        f.SetEnabled(false);
        vctr3 p{1, 2, 3};
        quaternion q{};
        const float d[3] = {5, 5, 5};
        f.SetAttributeFloatArray(1, 3, d);
        f.ProcessPose(p, q);
        EXPECT_FLOAT_EQ(p.x, 1); // unchanged, yet recorded
        EXPECT_FLOAT_EQ(f.LastPosition().z, 3);
    }
    OffsetFilter f;
    char text[6];
    ASSERT_TRUE(f.GetAttributeString(0, sizeof text, text));
    // Six bytes hold five characters of the name and the terminator.
    EXPECT_STREQ(text, "Offse");
    int n = 0;
    ASSERT_TRUE(f.GetNumAvailableAttributes(&n));
    EXPECT_EQ(n, 7);
    AttributeDescriptor d[9];
    // Room for more descriptors than the seven there are is accepted. Their order matches the
    // attribute numbers, so d[3] describes the attribute set with four floats above.
    ASSERT_TRUE(f.GetAvailableAttributes(9, d));
    EXPECT_STREQ(d[3].name, "Qtn Offset");
    EXPECT_EQ(d[3].count, 4);
    EXPECT_FALSE(f.GetAvailableAttributes(-1, d));
    // Attribute 1 takes three floats, and a count of two is refused.
    const float two[2] = {1, 2};
    EXPECT_FALSE(f.SetAttributeFloatArray(1, 2, two));
}

} // namespace
