// Record decoding of the small serial drivers and the TSIP framing, fed bytes directly.
#include "FlockOfBirds.h"
#include "GPS_TSIP.h"
#include "Logitech.h"
#include "SmallSerial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Hands hand-made records to the Flock of Birds, Logitech, Fakespace and TSIP drivers and checks
// the decoded poses, with no port or process involved. Stations are allocated first, since the
// decoders write into them. The first three helpers build TSIP traffic: floats go into a fix
// payload, and the payload into a frame between DLE (0x10) and DLE ETX. A 0x10 in the payload is
// doubled, so that a reader can tell it from the end of the frame.
std::string tsipFrame(int id, const std::string& payload) {
    std::string r{char(0x10), char(id)};
    for (char c : payload) {
        r += c;
        if (c == char(0x10)) r += c;
    }
    return r + char(0x10) + char(0x03);
}

// Most significant byte first, whatever the host's order: 12.5 is sent as 41 48 00 00.
void putFloat(std::string& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    out += char(u >> 24), out += char(u >> 16), out += char(u >> 8), out += char(u);
}

// Five floats make the 20 bytes that a 0x4A report must have; the test below sends 19 to see it
// refused.
std::string fixPayload(float lat, float lon, float alt) {
    std::string p;
    putFloat(p, lat), putFloat(p, lon), putFloat(p, alt), putFloat(p, 0), putFloat(p, 100);
    return p;
}

TEST(FlockRecord, WordsPhasingAndHemisphere) {
    FlockOfBirds f;
    ASSERT_TRUE(f.AllocateStations(5));
    // Only the first byte of a record has its top bit set. Each byte gives seven bits: 0x7F << 2
    // plus 0x7F << 9 is 0xFFFC, or -4, and with 0x3F as the high byte it is 32764. Full scale is
    // 144 inches, 365.76 cm, and y changes sign.
    unsigned char r[12] = {0xFF, 0x7F, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0};
    f.Decode(r);
    EXPECT_FLOAT_EQ(f.VectorOf(0)->x, float(-4 * 365.76 / 32768));
    EXPECT_FLOAT_EQ(f.VectorOf(0)->y, float(32764 * -365.76 / 32768));
    f.SetUnits(0);
    f.Decode(r);
    EXPECT_FLOAT_EQ(f.VectorOf(0)->x, float(-4 * 144.0 / 32768));
    int code, sign;
    const vctr3 down{0, 0, -1};
    FlockOfBirds::HemisphereCode(&down, &code, &sign);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(sign, 1);
    // a record cut short by a lost byte is dropped at the next phasing byte
    std::string bytes(reinterpret_cast<const char*>(r), 11);
    bytes += std::string(reinterpret_cast<const char*>(r), 12);
    f.FeedForTest(bytes);
    size_t skipped = 0;
    EXPECT_EQ(f.TakeRecord(&skipped), 1);
    EXPECT_EQ(skipped, 11u);
    EXPECT_EQ(f.TakeRecord(&skipped), 0);
}

TEST(LogitechRecord, DecodingWrappingAndAlignment) {
    Logitech l;
    ASSERT_TRUE(l.AllocateStations(1));
    // An asterisk marks a set bit, starting from bit 0: 0x3FBE has bit 0 clear and bit 1 set.
    EXPECT_EQ(Logitech::SelfTestText(0x3FBE).rfind("SELF(0),MPU(*)", 0), 0u);
    EXPECT_EQ(Logitech::SelfTestText(0x0001).rfind("SELF(*),MPU(0)", 0), 0u);
    // position word 0x7F 0x7F 0x7F is -1; pitch word 14399 wraps to -1/40 degree
    unsigned char r[16] = {0x85, 0x7F, 0x7F,       0x7F,         0, 0, 0, 0,
                           0,    0,    14399 >> 7, 14399 & 0x7F, 0, 0, 0, 0};
    ASSERT_TRUE(l.Decode(r));
    EXPECT_EQ(l.deviceStatus, 5);
    EXPECT_FLOAT_EQ(l.VectorOf(0)->y, -0.00254f);
    EXPECT_NEAR(l.VectorOf(0)->pitch, -0.000436, 1e-6);
    r[0] = 0xA0;
    EXPECT_FALSE(l.Decode(r));
    // The rows depend on their order: the last pair of axes is not perpendicular, so it is refused
    // and orientation 3 stays from the row before.
    struct Case {
        vctr3 x, y;
        int ok, orientation;
    } cases[] = {{{1, 0, 0}, {0, 1, 0}, 1, 0},
                 {{0, 0, 1}, {0, 1, 0}, 1, 1},
                 {{1, 0, 0}, {0, -1, 0}, 1, 3},
                 {{1, 1, 0}, {0, 1, 0}, 0, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(l.SetAlignment(0, &c.x, &c.y), c.ok);
        EXPECT_EQ(l.Protocol(), c.orientation);
    }
}

TEST(FakespaceRecord, WordsPastTheChannelTableAreIgnored) {
    FakeSpac f;
    ASSERT_TRUE(f.AllocateStations(1));
    unsigned char reply[256] = {};
    // Words are little-endian. One count is 0.09 degrees, so 1000 counts are 90 degrees, and yaw
    // changes sign.
    reply[8] = 1000 & 0xFF, reply[9] = 1000 >> 8, reply[10] = 500 & 0xFF, reply[11] = 500 >> 8;
    // Every later word holds a large value, so one wrongly taken as a channel would disturb the
    // angles.
    for (int i = 12; i < 256; ++i) reply[i] = 0x7F;
    f.Decode(reply, 256);
    EXPECT_FLOAT_EQ(f.VectorOf(0)->yaw, float(-1000 * 0.0015707963267948967));
    EXPECT_FLOAT_EQ(f.VectorOf(0)->pitch, float(500 * 0.0015707963267948967));
}

TEST(TsipFraming, StuffingFalseStartsAndLengths) {
    GPS_TSIP g;
    ASSERT_TRUE(g.AllocateStations(15));
    // a latitude whose float holds 0x10, and an id byte inside the payload
    float lat;
    const uint32_t bits = 0x3F685610;
    std::memcpy(&lat, &bits, 4);
    std::string stream = "\x10\x4A\x01\x02"; // a cut report: a lone DLE ends it
    stream += tsipFrame(0x4A, fixPayload(lat, 0.0698f, 12.5f));
    stream += tsipFrame(0x4A, std::string(19, '\x4A')); // one byte short
    stream += tsipFrame(0x47, std::string(1, char(40)) + std::string(200, '\0'));
    g.FeedForTest(stream);
    // 21 matches the id and 20 payload bytes of the one report that is taken; the cut, short and
    // oversized ones add nothing.
    EXPECT_EQ(g.ParseBuffered(), 21);
    EXPECT_DOUBLE_EQ(g.latitude, double(lat));
    EXPECT_DOUBLE_EQ(g.altitude, 12.5);
    EXPECT_EQ(g.WriteStations(), 0xF);
    EXPECT_FLOAT_EQ(g.VectorOf(2)->x, float(double(lat) * 180 / 3.141592653589793));
    EXPECT_EQ(g.satelliteCount, 0); // the 40-satellite report was ignored
}

TEST(TsipSatellites, AFullListTakesNoNewSatellite) {
    GPS_Data d;
    unsigned char prns[32];
    // Numbers 1 to 32 fill every slot, so 40 and 41 find no room, while number 7, already in slot
    // 6, is still updated.
    for (int i = 0; i < 32; ++i) prns[i] = static_cast<unsigned char>(i + 1);
    d.SetSatelliteList(4, 32, prns);
    d.SetSignalLevel(40, 33.0f);
    d.SetSatellitePosition(41, 10.0f, 20.0f);
    for (const GpsSatellite& s : d.satellites) {
        EXPECT_NE(s.prn, 40);
        EXPECT_NE(s.prn, 41);
    }
    d.SetSignalLevel(7, 31.0f);
    EXPECT_FLOAT_EQ(d.satellites[6].level, 31.0f);
}

TEST(TsipFix, DegreesHemisphereAndUnits) {
    GPS_TSIP g;
    ASSERT_TRUE(g.AllocateStations(15));
    // -0.5 radians is 28.6479 degrees south: 28 degrees, 38 minutes and 52.4 seconds. The sign
    // goes into the hemisphere letter and the parts stay positive.
    g.SetPosition(-0.5, 0.1, 10, 0);
    EXPECT_EQ(g.latitudeHemisphere, 'S');
    EXPECT_EQ(int(g.latitudeDegrees), 28);
    EXPECT_EQ(int(g.latitudeMinutes), 38);
    EXPECT_NEAR(g.latitudeSeconds, 52.4, 0.05);
    g.SetPosition(-0.5001, 0.1, 12, 0);
    g.SetUnits(0);
    EXPECT_DOUBLE_EQ(g.UnitsFactor(), 39.37007874015748);
    EXPECT_EQ(g.Units(), 0u);
    g.SetUnits(2);
    EXPECT_EQ(g.Units(), 3u); // metres as readers know them
    const vctr6 ref{52.0f, 4.0f, 10.0f};
    // Station -1 sets the reference point, given in degrees and kept in radians, in place of the
    // one from the first fix.
    g.SetOffset(-1, &ref);
    EXPECT_EQ(g.Protocol(), 2);
    EXPECT_NEAR(g.firstLatitude, 52.0 * 0.017453292519943295, 1e-9);
}

} // namespace
