// Value encodings of the legacy serial frames and the link settings.
#include "LegacyEncoding.h"
#include "LegacyLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using legacy::Bytes;

namespace {

// put appends to an empty buffer, so expected is the complete encoding and not just a part of it.
struct Case {
    const char* what;
    std::function<void(Bytes&)> put;
    Bytes expected;
};

TEST(LegacyEncoding, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integers go out in groups of seven bits, lowest first: 200 is 1 * 128 + 72, sent as 0x48,
    // 0x01. CompactReal packs m * 16 plus the low four bits of e into 14 bits: 0.5 gives 50 * 16 +
    // 14 = 814, sent as 0x2E, 0x06. A double goes as two 32-bit words of five groups, low word
    // first, so 1.0 with its high word 0x3FF00000 shows up in the second half. Angle14 scales by
    // 8191 / pi. NaN becomes zero in the three encodings tried with it.
    const Case cases[] = {
        {"plain keeps 7 bits", [](Bytes& b) { legacy::PutPlain(b, 0x1FF); }, {0x7F}},
        {"Int14", [](Bytes& b) { legacy::PutInt14(b, 200); }, {0x48, 0x01}},
        {"Int14 negative", [](Bytes& b) { legacy::PutInt14(b, -1); }, {0x7F, 0x7F}},
        {"Int21", [](Bytes& b) { legacy::PutInt21(b, 0x12345); }, {0x45, 0x46, 0x04}},
        {"Int32x5",
         [](Bytes& b) { legacy::PutInt32x5(b, 0xF0000001u); },
         {0x01, 0x00, 0x00, 0x00, 0x0F}},
        {"CompactReal 0", [](Bytes& b) { legacy::PutCompactReal(b, 0.0); }, {0x00, 0x00}},
        {"CompactReal below 1e-7", [](Bytes& b) { legacy::PutCompactReal(b, 5e-8); }, {0, 0}},
        {"CompactReal 100: m 100 e 0",
         [](Bytes& b) { legacy::PutCompactReal(b, 100.0); },
         {0x40, 0x0C}},
        {"CompactReal 0.5: m 50 e -2",
         [](Bytes& b) { legacy::PutCompactReal(b, 0.5); },
         {0x2E, 0x06}},
        {"CompactReal 1000: m 100 e 1",
         [](Bytes& b) { legacy::PutCompactReal(b, 1000.0); },
         {0x41, 0x0C}},
        {"CompactReal NaN", [nan](Bytes& b) { legacy::PutCompactReal(b, nan); }, {0, 0}},
        {"Tenths14 900 clamps to 8191",
         [](Bytes& b) { legacy::PutTenths14(b, 900.0); },
         {0x7F, 0x3F}},
        {"Tenths14 -1.25 is -13", [](Bytes& b) { legacy::PutTenths14(b, -1.25); }, {0x73, 0x7F}},
        {"Tenths14 NaN", [nan](Bytes& b) { legacy::PutTenths14(b, nan); }, {0, 0}},
        {"Tenths14 -900 clamps to -8192",
         [](Bytes& b) { legacy::PutTenths14(b, -900.0); },
         {0x00, 0x40}},
        {"Position21 rounds half away",
         [](Bytes& b) { legacy::PutPosition21(b, 0.125, 100); },
         {0x0D, 0x00, 0x00}},
        {"Position21 negative",
         [](Bytes& b) { legacy::PutPosition21(b, -0.125, 100); },
         {0x73, 0x7F, 0x7F}},
        {"Position21 clamps",
         [](Bytes& b) { legacy::PutPosition21(b, 1e9, 100); },
         {0x7F, 0x7F, 0x3F}},
        {"Angle14 pi/2",
         [](Bytes& b) { legacy::PutAngle14(b, legacy::kPi / 2); },
         {0x00, 0x20}}, // 4095.5 rounds to 4096
        {"Angle14 wraps 3pi/2 to -pi/2",
         [](Bytes& b) { legacy::PutAngle14(b, 3 * legacy::kPi / 2); },
         {0x00, 0x60}},
        {"Angle14 NaN", [nan](Bytes& b) { legacy::PutAngle14(b, nan); }, {0, 0}},
        {"Text7", [](Bytes& b) { legacy::PutText7(b, "A\xC1z"); }, {0x03, 0x41, 0x41, 0x7A}},
        {"Text7 null", [](Bytes& b) { legacy::PutText7(b, nullptr); }, {0x00}},
        {"double 1.0",
         [](Bytes& b) { legacy::PutDouble(b, 1.0); },
         {0, 0, 0, 0, 0, 0x00, 0x00, 0x40, 0x7F, 0x03}},
    };
    for (const auto& c : cases) {
        Bytes b;
        c.put(b);
        EXPECT_EQ(b, c.expected) << c.what;
        // The encodings use seven bits per byte, so a set top bit is an error whatever the value.
        for (uint8_t x : b) EXPECT_FALSE(x & 0x80) << c.what;
    }
}

TEST(LegacyEncoding, LongTextSendsNoMoreThanItsLengthByteCounts) {
    // The length byte has seven bits too, so 200 characters are cut to 127, which makes 128 bytes
    // with the length.
    std::string t(200, 'x');
    Bytes b;
    legacy::PutText7(b, t.c_str());
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(b[0], 127);
}

TEST(LegacyEncoding, PoseFoldsPitch) {
    // The fifth value, 2.0, lies beyond pi/2, so it is replaced by pi - 2.0 and the angles on both
    // sides of it turn by pi, which keeps the direction the same. 0.25 + pi exceeds pi and
    // therefore has a full circle taken off, while -0.5 + pi needs none.
    const float pose[6] = {1.0f, -2.0f, 0.5f, 0.25f, 2.0f, -0.5f};
    Bytes got;
    legacy::PutPose(got, pose, 100);
    Bytes want;
    legacy::PutPosition21(want, 1.0, 100);
    legacy::PutPosition21(want, -2.0, 100);
    legacy::PutPosition21(want, 0.5, 100);
    legacy::PutAngle14(want, 0.25 + legacy::kPi - 2 * legacy::kPi);
    legacy::PutAngle14(want, legacy::kPi - 2.0f);
    legacy::PutAngle14(want, -0.5 + legacy::kPi);
    EXPECT_EQ(got, want);

    // Below -pi/2 the fold goes the other way: -2.0 becomes 2.0 - pi, about -1.14.
    const float low[6] = {0, 0, 0, 0, -2.0f, 0};
    // The writers append, so both buffers are emptied before the second pose.
    got.clear();
    want.clear();
    legacy::PutPose(got, low, 100);
    for (int i = 0; i < 3; ++i) legacy::PutPosition21(want, 0, 100);
    legacy::PutAngle14(want, -legacy::kPi); // 0 + pi wraps to -pi
    legacy::PutAngle14(want, -(-2.0f + legacy::kPi));
    legacy::PutAngle14(want, -legacy::kPi);
    EXPECT_EQ(got, want);
}

TEST(LegacyEncoding, AngleWrapping) {
    // The range is half open: pi itself becomes -pi, which stays. 7 * pi + 0.5 loses four full
    // circles, but values far outside, infinity included, are answered with the nearer bound
    // instead of being turned back.
    const double pi = legacy::kPi;
    EXPECT_DOUBLE_EQ(legacy::WrapAngle(pi, -pi, pi), -pi);
    EXPECT_DOUBLE_EQ(legacy::WrapAngle(-pi, -pi, pi), -pi);
    EXPECT_NEAR(legacy::WrapAngle(7 * pi + 0.5, -pi, pi), -pi + 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(legacy::WrapAngle(1e6, -pi, pi), pi) << "far above gives the upper bound";
    EXPECT_DOUBLE_EQ(legacy::WrapAngle(-1e6, -pi, pi), -pi);
    EXPECT_DOUBLE_EQ(legacy::WrapAngle(std::numeric_limits<double>::infinity(), -pi, pi), pi);
}

TEST(LegacyEncoding, ReadersInvertWriters) {
    Bytes b;
    legacy::PutInt14(b, -13);
    EXPECT_EQ(legacy::Int14Signed(b.data()), -13);
    b.clear();
    legacy::PutInt21(b, 1048575);
    EXPECT_EQ(legacy::Int21Unsigned(b.data()), 1048575);
    b.clear();
    legacy::PutInt32x5(b, 0xDEADBEEF);
    EXPECT_EQ(legacy::Int32x5(b.data()), 0xDEADBEEFu);
    b.clear();
    legacy::PutDouble(b, -1234.5678e-9);
    // Compared without tolerance, because the bits of the double must come back unchanged.
    EXPECT_EQ(legacy::DoubleFrom(b.data()), -1234.5678e-9);
}

TEST(LegacySettings, VanecomText) {
    struct S {
        const char* text;
        int port, speed;
        bool z;
    };
    // The text reads port@speed with an optional .z in either case, and a COM prefix is skipped.
    // Port and speed fall back separately: 3@300 keeps port 3 but takes speed 1152, and 256@96
    // keeps speed 96 but takes port 1.
    const S cases[] = {
        {nullptr, 1, 1152, false}, {"3@384", 3, 384, false},      {"3@300", 3, 1152, false},
        {"0@384", 1, 384, false},  {"2@1152.Z", 2, 1152, true},   {"2@1152.q", 2, 1152, false},
        {"abc", 1, 1152, false},   {"COM3@1152", 3, 1152, false}, {"com7", 7, 1152, false},
        {"256@96", 1, 96, false},  {"5@144.z", 5, 144, true},     {"4@768", 4, 768, false},
    };
    for (const auto& c : cases) {
        LegacySettings s = ParseLegacySettings(c.text);
        EXPECT_EQ(s.port, c.port) << (c.text ? c.text : "null");
        EXPECT_EQ(s.speed, c.speed) << (c.text ? c.text : "null");
        EXPECT_EQ(s.zMode, c.z) << (c.text ? c.text : "null");
    }
}

} // namespace
