/*
 * Pins the 400-byte header record byte by byte, then follows how setters, unit changes and size
 * computation alter it. All tests but the signature one start from the same defaulted record and
 * look at it through Record() or Bytes(). The last test feeds those bytes back and checks that
 * damaged ones are refused.
 */
#include "VkAHMF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using pelucent::VkAHMF;

namespace {

const float kPi = float(std::acos(-1.0));

// The fixed 1234 comes back as the created field, which keeps the expected record independent of
// the clock.
VkAHMF Defaults() {
    VkAHMF h;
    h.InitHeader(VkAHMF::HeadMap);
    h.ApplyDefaults(0, 1234);
    return h;
}

} // namespace

TEST(VkAHMF, DefaultsDescribeTheStandardGridIn400Bytes) {
    VkAHMF h = Defaults();
    const auto& r = h.Record();
    EXPECT_FLOAT_EQ(r.first[0], -kPi);
    EXPECT_FLOAT_EQ(r.step[0], kPi / 6);
    EXPECT_FLOAT_EQ(r.first[1], 0.9424778f);
    EXPECT_FLOAT_EQ(r.step[1], -0.31415927f);
    EXPECT_FLOAT_EQ(r.first[2], 0.70f);
    EXPECT_FLOAT_EQ(r.step[2], 0.5f);
    EXPECT_FLOAT_EQ(r.length244, 0.15f);
    EXPECT_EQ(r.sampleRate, 44100.0f);
    EXPECT_EQ(r.totalSize, 400u);
    EXPECT_EQ(r.paramSize, 208u);
    EXPECT_EQ(r.filterSets, 0u);
    EXPECT_EQ(r.created, 1234u);

    const std::string b = h.Bytes();
    ASSERT_EQ(b.size(), 400u);
    // The explicit lengths matter: the expected texts hold zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(b.substr(0, 8), std::string("AHv1.50\0", 8));
    EXPECT_EQ(b.substr(8, 19), std::string("No identification.\0", 19));
    EXPECT_EQ(b.substr(40, 12), std::string("No comment.\0", 12));
    EXPECT_EQ(uint8_t(b[180]), 0x1A);
    EXPECT_EQ(b.substr(212, 4), std::string("\0\0\xB2\x07", 4));
    // Two bytes each, low byte first: 12, 6 and 1, the grid's counts. Twelve steps of 30 degrees
    // make the full circle.
    EXPECT_EQ(b.substr(272, 6), std::string("\x0C\0\x06\0\x01\0", 6));
    EXPECT_EQ(b.substr(304, 3), "\x04\x10\x20");
    EXPECT_EQ(b.substr(313, 12), std::string("\1\0\1\0\1\0\0\1\1\0\0\0", 12));
    EXPECT_EQ(b.substr(344, 8), std::string("\x0A\x0B\x0C\0\0\0\0\x03", 8));
}

TEST(VkAHMF, SignaturesByKind) {
    const struct {
        int kind;
        const char* bytes;
    } cases[] = {{0, "AHv1.50\0"}, {1, "EQv1.20\0"}, {2, "AFv1.20\0"}, {7, "XXvx.xxx"}};
    for (const auto& c : cases) {
        VkAHMF h;
        h.InitHeader(c.kind);
        // Compared as eight raw bytes because the signature for an unknown kind, 7 here, fills the
        // field without a closing zero.
        EXPECT_EQ(std::memcmp(h.Record().signature, c.bytes, 8), 0) << c.kind;
    }
}

TEST(VkAHMF, TextsAreBoundedAndTheIdentificationKeepsItsZero) {
    VkAHMF h = Defaults();
    EXPECT_FALSE(h.SetIdentification(""));
    EXPECT_FALSE(h.SetIdentification(nullptr));
    EXPECT_TRUE(h.SetIdentification(std::string(50, 'i').c_str()));
    EXPECT_EQ(std::string(h.Record().identification), std::string(31, 'i'));
    h.SetComment(std::string(200, 'c').c_str());
    // The comment may fill all 140 bytes with no closing zero, so it is read by length; the end
    // mark right behind it must survive.
    EXPECT_EQ(std::string(h.Record().comment, 140), std::string(140, 'c'));
    EXPECT_EQ(h.Record().endMark, 0x1A);
}

TEST(VkAHMF, SettersConvertByUnitAndStepKind) {
    VkAHMF h = Defaults();
    h.SetAxisAFirst(90, VkAHMF::Degrees);
    EXPECT_FLOAT_EQ(h.Record().first[0], kPi / 2);
    h.SetAxisAFirst(90, VkAHMF::kSameUnit);
    EXPECT_FLOAT_EQ(h.Record().first[0], 90);
    h.SetAxisAFirst(100, VkAHMF::Grads);
    EXPECT_FLOAT_EQ(h.Record().first[0], kPi / 2);
    // With step kind 2 the step is no angle, so 10 is stored unconverted even though degrees are
    // given.
    h.Record().stepKind[1] = 2;
    h.SetAxisBStep(10, VkAHMF::Degrees);
    EXPECT_FLOAT_EQ(h.Record().step[1], 10);
    h.SetAxisCFirst(1, VkAHMF::Feet);
    EXPECT_FLOAT_EQ(h.Record().first[2], 0.3048f);
    h.SetLength(-3, VkAHMF::Metres);
    EXPECT_FLOAT_EQ(h.Record().length244, 0.15f);
}

TEST(VkAHMF, UnitChangesConvertTheAxesOfTheirKind) {
    VkAHMF h = Defaults();
    EXPECT_TRUE(h.SetDistanceUnit(VkAHMF::Centimetres));
    EXPECT_FLOAT_EQ(h.Record().first[2], 70);
    EXPECT_FLOAT_EQ(h.Record().step[2], 0.5f); // step kind 2: not a length step
    EXPECT_FLOAT_EQ(h.Record().length244, 0.15f);
    EXPECT_FLOAT_EQ(h.Record().first[0], -kPi); // an angle axis
    EXPECT_TRUE(h.SetAngleUnit(VkAHMF::Degrees));
    EXPECT_FLOAT_EQ(h.Record().first[0], -180);
    EXPECT_FLOAT_EQ(h.Record().step[1], -18);
    // Setting the unit already in force must convert nothing, or -180 would be scaled a second
    // time.
    EXPECT_TRUE(h.SetAngleUnit(VkAHMF::Degrees));
    EXPECT_FLOAT_EQ(h.Record().first[0], -180);
    EXPECT_FALSE(h.SetDistanceUnit(7));
    EXPECT_FALSE(h.SetAngleUnit(20));
    EXPECT_EQ(h.Record().angleUnit, VkAHMF::Degrees);
    // The factor is relative to the record's current unit, centimetres by now, hence 2.54 for an
    // inch.
    EXPECT_DOUBLE_EQ(h.LengthFactor(VkAHMF::Inches, false), 2.54);
    EXPECT_DOUBLE_EQ(h.LengthFactor(VkAHMF::NoDistance, false), 1);
}

TEST(VkAHMF, SizesFollowTheSwitchedOnSections) {
    VkAHMF h = Defaults();
    auto& r = h.Record();
    r.k[3] = 2; // two filter sets and two of each table per grid point
    h.ComputeSizes();
    const uint32_t n = 12 * 6;
    // sets: 2 × 72 × 32 bits; tables 2 and 3: 32 × 2 × 72 bits each
    EXPECT_EQ(r.filterSets, 2 * n);
    // With n = 72 each of the three blocks takes 144 × 32 / 8 = 576 bytes, so the total is 400 +
    // 1728 = 2128.
    EXPECT_EQ(r.totalSize, 400 + 3 * (2 * n * 32 / 8));
    r.signature[5] = '3';
    h.ComputeSizes();
    EXPECT_EQ(r.paramSize, 0u);
    EXPECT_EQ(r.totalSize, 480 + 3 * (2 * n * 32 / 8));
    // Four factors of 65535 nearly fill 64 bits and the 32 bits per entry go past them, so the
    // total must stop at the maximum instead of wrapping.
    r.countA = r.countB = r.countC = 65535;
    r.k[3] = 65535;
    h.ComputeSizes();
    EXPECT_EQ(r.totalSize, UINT32_MAX);
}

TEST(VkAHMF, RoundTripAndRefusedBytes) {
    VkAHMF h = Defaults();
    h.SetComment("kemar");
    const std::string b = h.Bytes();
    VkAHMF back;
    ASSERT_TRUE(back.FromBytes(b.data(), b.size()));
    EXPECT_EQ(back.Bytes(), b);

    auto broken = [&](size_t at, char value) {
        std::string x = b;
        x[at] = value;
        return x;
    };
    // One byte short, one byte long, then single changed bytes, among them the end mark at 180 and
    // the identification's closing zero at 39.
    const std::string bad[] = {b.substr(0, 399), b + "x",        broken(180, 0), broken(39, 'x'),
                               broken(192, 7),   broken(304, 9), broken(305, 3)};
    for (const auto& x : bad) {
        VkAHMF r;
        EXPECT_FALSE(r.FromBytes(x.data(), x.size()));
    }
    EXPECT_FALSE(back.FromBytes(nullptr, 400));
    // A refused read leaves the object as it was.
    EXPECT_EQ(back.Bytes(), b);
}
