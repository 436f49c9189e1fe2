// The library-backed drivers against their stand-in libraries in this process: model tables,
// protocol words, components, offsets, record layouts, marker launch, and the bounded waits.
#include "BroadcastListener.h"
#include "FreespaceTrak.h"
#include "InterSense.h"
#include "MessageLog.h"
#include "PolhemusLib.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool logHas(const MessageLog& log, const std::string& text) {
    // Searches entry by entry, as far as the text fits the buffer. The buffer is cleared for each
    // entry, so leftovers of an earlier one cannot match.
    for (int i = 0; i < log.Count(); ++i) {
        char buf[512] = {};
        if (log.GetEntry(unsigned(i), nullptr, nullptr, buf, sizeof buf) &&
            std::string(buf).find(text) != std::string::npos)
            return true;
    }
    return false;
}

int udpPort(int salt) {
    // Gives 21000 to 40999; process 1000 with salt 1 gets 28001. The factor 7 keeps the small
    // salts of neighbouring process ids on different ports.
    return 21000 + (getpid() * 7 + salt) % 20000;
}

void sendDatagrams(int port, int n, size_t size) {
    // The receiver must have bound the port already: datagrams queue in its socket, and those sent
    // to an unbound port are lost.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<uint8_t> data(size, 0);
    for (int i = 0; i < n; ++i)
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

// InterSense

struct InterSenseTest : ::testing::Test {
    // Runs before each test and overwrites, so a model set by one test does not carry over to the
    // next.
    void SetUp() override { setenv("VK_ISENSE_SIM", "model=1", 1); }
};

TEST_F(InterSenseTest, ModelTableAndProtocolWords) {
    InterSense t;
    ASSERT_EQ(t.Open(1, 115200), 1);
    ASSERT_EQ(t.Boot(0), 1);
    EXPECT_STREQ(t.Name(), "InterSense 300");
    EXPECT_EQ(t.MaxStations(), 4);
    EXPECT_EQ(t.TimerPeriodMs(), 6);
    EXPECT_EQ(t.DeviceCode(), 0x100602);
    // 0x102 is 258 in decimal, the number the protocol text starts with.
    EXPECT_EQ(t.SetProtocol(0x0102), 0x102);
    char text[64];
    EXPECT_EQ(t.ProtocolString(text, sizeof text), 0x102);
    EXPECT_STREQ(text, "258: Smooth");
    // The refused value sits in the first, second or third byte, and each byte has its own
    // negative code, so the caller can tell which part was wrong.
    EXPECT_EQ(t.SetProtocol(0x03), -21);
    EXPECT_EQ(t.SetProtocol(0x0500), -22);
    EXPECT_EQ(t.SetProtocol(0x030000), -23);
    EXPECT_EQ(t.SetProtocol(0x040000), 0); // bit 18 is ignored
    // 6 asks for bits 2 and 4 together; just one of them is granted.
    EXPECT_EQ(t.SetComponents(6), 2u);     // Euler wins
    EXPECT_EQ(t.SetComponents(4), 4u);
    EXPECT_EQ(t.Baud(), 115000);
    EXPECT_EQ(t.DeviceStatus(text, sizeof text), 1); // too small: nothing written
}

TEST_F(InterSenseTest, ProtocolSetWithANewFilterModeStaysSet) {
    setenv("VK_ISENSE_SIM", "model=8", 1); // a model whose boot resets the protocol
    InterSense t;
    ASSERT_EQ(t.Open(1, 115200), 1);
    ASSERT_EQ(t.Boot(0), 1);
    EXPECT_STREQ(t.Name(), "InterSense IC2");
    EXPECT_EQ(t.SetProtocol(0x0212), 0x0212); // filter-mode nibble 1: boots again
    // The return value alone could be an echo of the argument. Asking again shows that the word
    // outlived the second boot, which resets it on this model; 0x0212 is the 530 in the text
    // below.
    EXPECT_EQ(t.Protocol(), 0x0212);
    char text[64];
    t.ProtocolString(text, sizeof text);
    EXPECT_STREQ(text, "530: Smooth");
}

TEST_F(InterSenseTest, ControlStringAndOffsets) {
    InterSense t;
    // The control string works before Open. It takes decimal or 0x-prefixed hex: 0x7D1 is 2001.
    EXPECT_TRUE(t.SendString(""));
    EXPECT_TRUE(t.SendString("2000"));
    EXPECT_EQ(t.BroadcastPort(), 2000);
    EXPECT_TRUE(t.SendString("0x7D1"));
    EXPECT_EQ(t.BroadcastPort(), 2001);
    EXPECT_FALSE(t.SendString("x"));
    // A string that is no number clears the port instead of keeping 2001.
    EXPECT_EQ(t.BroadcastPort(), 0);
    char text[16];
    EXPECT_TRUE(t.ControlString(text, sizeof text));
    EXPECT_STREQ(text, "0");

    ASSERT_EQ(t.Open(1, 115200), 1);
    ASSERT_EQ(t.Boot(0), 1);
    ISD_TRACKING_DATA_TYPE d{};
    // The device reports degrees, the tracker radians, with the signs of yaw and pitch turned and
    // roll kept: a yaw of 30 becomes about -0.524.
    d.Station[0].Euler[0] = 30, d.Station[0].Euler[1] = 10, d.Station[0].Euler[2] = 5;
    const vctr6 zero{};
    // The offset is applied while data is taken, so it has to be set before TakeData.
    t.SetOffset(-1, &zero); // quaternion w = 1: readings untouched
    t.TakeData(d);
    const euler* e = t.EulerOf(0);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->yaw, -30 * M_PI / 180, 1e-5);
    EXPECT_NEAR(e->pitch, -10 * M_PI / 180, 1e-5);
    EXPECT_NEAR(e->roll, 5 * M_PI / 180, 1e-5);
    vctr6 turn{};
    turn.yaw = 0.5f;
    t.SetOffset(-1, &turn);
    // Euler[0] is still 30, so the yaw becomes -0.524 + 0.5 = -0.024. With pitch or roll present
    // the rotations would combine and the plain sum would not hold.
    d.Station[0].Euler[1] = d.Station[0].Euler[2] = 0; // a pure turn adds to the yaw
    t.TakeData(d);
    EXPECT_NEAR(t.EulerOf(0)->yaw, -30 * M_PI / 180 + 0.5, 1e-4);
}

TEST_F(InterSenseTest, AFrameWaitsOneTimerTickInPollOnly) {
    // The sampling thread polls, then reads: one tick a frame, so the device's rate is published.
    InterSense t;
    ASSERT_EQ(t.Open(1, 115200), 1);
    ASSERT_EQ(t.Boot(0), 1);
    int waits = 0;
    // The stop check runs once for each tick waited, which makes it a counter; returning false
    // lets the wait go on. Ten frames must give 10 calls, and a tick in Read as well would give
    // 20.
    t.SetStopCheck([&](int) {
        ++waits;
        return false;
    });
    for (int frame = 0; frame < 10; ++frame) {
        t.Poll();
        // -1 is no valid time, so a value of 0 or more proves that Read wrote it.
        double time = -1;
        EXPECT_EQ(t.Read(&time), 1);
        EXPECT_GE(time, 0);
    }
    EXPECT_EQ(waits, 10);
}

TEST_F(InterSenseTest, UdpModePublishesNothingUntilDataArrivesAndStopsOnRequest) {
    const int port = udpPort(1);
    InterSense t;
    // A UDP port number with baud 0 selects the network mode, where the handle counts as open only
    // after data has come.
    ASSERT_EQ(t.Open(port, 0), 1); // nothing arriving is no failure
    EXPECT_FALSE(t.HandleOpen());
    ASSERT_EQ(t.Boot(0), 1);
    // The simulated model is still 1 from SetUp, so in this mode the name does not come from the
    // library's model.
    EXPECT_STREQ(t.Name(), "InterSense IC2");
    double time = -1;
    auto t0 = Clock::now();
    // With no data Read gives up by itself within the limit and leaves time alone.
    EXPECT_EQ(t.Read(&time), 0);
    EXPECT_EQ(time, -1); // no zero pose passed off as a frame
    EXPECT_LT(Clock::now() - t0, 1500ms);
    std::atomic<bool> stop{true};
    t.SetStopCheck([&](int) { return stop.load(); });
    t0 = Clock::now();
    // With the stop check answering true, Read has to leave its wait early instead of sitting it
    // out.
    EXPECT_EQ(t.Read(&time), 0);
    EXPECT_LT(Clock::now() - t0, 100ms);
    // Cleared before the next Read, which would otherwise give up again. The datagrams wait in the
    // socket, since Open has bound the port.
    stop = false;
    sendDatagrams(port, 3, sizeof(ISD_TRACKING_DATA_TYPE));
    EXPECT_EQ(t.Read(&time), 1);
    EXPECT_TRUE(t.HandleOpen());
    EXPECT_GE(time, 0);
}

TEST(BroadcastListenerTest, DrainIsBoundedPerCall) {
    const int port = udpPort(2);
    BroadcastListener l;
    ASSERT_TRUE(l.Open(port));
    EXPECT_EQ(l.Port(), port);
    EXPECT_EQ(l.Drain(), 0);
    // Ten datagrams more than one call may take. Drain returns bytes, so the first call gives 100
    // for each datagram up to the limit and the second the remaining 10 * 100 = 1000.
    sendDatagrams(port, BroadcastListener::kMaxDatagramsPerDrain + 10, 100);
    EXPECT_EQ(l.Drain(), 100L * BroadcastListener::kMaxDatagramsPerDrain);
    EXPECT_EQ(l.Drain(), 1000);
    l.Close();
    EXPECT_FALSE(l.IsOpen());
    EXPECT_EQ(l.Port(), -1);
    // Above 65535; cut to 16 bits it would silently become port 4464.
    EXPECT_FALSE(l.Open(70000));
}

// Freespace

TEST(FreespaceTest, BootFailuresAndMessages) {
    setenv("VK_FREESPACE_SIM", "devices=2", 1);
    {
        FreespaceTrak t;
        // Open's result is not looked at, because a bad port shows up at Boot: 3 is beyond the two
        // simulated devices, while 2 boots.
        t.Open(0, 0);
        EXPECT_EQ(t.Boot(0), 0);
        EXPECT_STREQ(t.FailureText(), "");
    }
    {
        FreespaceTrak t;
        t.Open(3, 0);
        EXPECT_EQ(t.Boot(0), -12);
        EXPECT_STREQ(t.FailureText(), "Port not enumerated in device list");
    }
    FreespaceTrak t;
    t.Open(2, 0);
    ASSERT_EQ(t.Boot(0), 1);
    char text[128];
    t.DeviceStatus(text, sizeof text);
    EXPECT_STREQ(text, "Device = Simulated Freespace Vendor ID = 0x1d5a (7514) Product ID = 0xc001 "
                       "(49153)");
    double time = -1;
    EXPECT_EQ(t.Read(&time), 1);
    EXPECT_GE(time, 0);

    freespace_message m{};
    m.messageType = kFreespaceOrientationType;
    // Fixed point with 14 fraction bits, w first: 16384 stands for 1.0, so this is no rotation.
    m.orientation = {16384, 0, 0, 0};
    ASSERT_TRUE(t.TakeMessage(m));
    EXPECT_FLOAT_EQ(t.QuaternionOf(0)->w, 1);
    EXPECT_FLOAT_EQ(t.EulerOf(0)->yaw, 0);
    vctr6 offset{};
    offset.yaw = 0.5f;
    // The qualified call runs the Tracker version, even where FreespaceTrak declares its own
    // SetOffset.
    t.Tracker::SetOffset(0, &offset);
    ASSERT_TRUE(t.TakeMessage(m));
    EXPECT_FLOAT_EQ(t.EulerOf(0)->yaw, 0.5f);
    // A turn of 0.5 about one axis has w = cos(0.5 / 2), about 0.969.
    EXPECT_NEAR(t.QuaternionOf(0)->w, std::cos(0.25), 1e-5); // rebuilt from the angles
    // With only the quaternion asked for, the yaw offset no longer enters: x comes out as exactly
    // -1, not shortened to 0.969, and the angles keep the values of the previous message.
    t.SetComponents(4);
    m.orientation = {0, 16384, 0, 0};
    ASSERT_TRUE(t.TakeMessage(m));
    EXPECT_FLOAT_EQ(t.QuaternionOf(0)->x, -1); // x is turned
    EXPECT_FLOAT_EQ(t.EulerOf(0)->yaw, 0.5f);  // angles untouched
    m.messageType = 17;
    EXPECT_FALSE(t.TakeMessage(m));
}

// Polhemus library

struct PolhemusLibTest : ::testing::Test {
    MessageLog log;
    void boot(Polhemus& t) {
        // The log is attached before Open so that messages from opening and booting are caught
        // too. It belongs to the fixture and outlives the tracker, which is local to the test.
        t.SetMessageLog(&log);
        ASSERT_EQ(t.Open(1, 115200), 3);
        ASSERT_EQ(t.Boot(0), 1);
    }
};

TEST_F(PolhemusLibTest, RecordLayoutAndStationIndexes) {
    setenv("VK_PDI_SIM", "sensors=4", 1);
    Polhemus t;
    boot(t);
    EXPECT_STREQ(t.Name(), "Polhemus Liberty");
    EXPECT_EQ(t.DeviceCode(), 2560);
    EXPECT_EQ(t.Rate(), 240);
    // The low five bits of 0x2C3D4 are 20, so the port is 276.
    EXPECT_EQ(t.Port(), 256 + (0x2C3D4 & 0x1F)); // identifier from the first sensor's text
    // Asking for no component falls back to bit 1. Its record is 24 bytes; with all three bits it
    // grows by 28, room for three angles and four quaternion floats.
    EXPECT_EQ(t.SetComponents(0), 1u);
    EXPECT_EQ(t.RecordSize(), 8 + 12 + 4);
    EXPECT_EQ(t.SetComponents(7), 7u);
    EXPECT_EQ(t.RecordSize(), 52);
    // 0xB selects stations 0, 1 and 3. Records are packed without gaps, so station 3 has index 2,
    // and station 2, which is not selected, gets 999.
    EXPECT_EQ(t.SetStationMask(0xB, 0), 0xBu);
    EXPECT_EQ(t.RecordIndex(3), 2);
    EXPECT_EQ(t.RecordIndex(2), 999);
    EXPECT_EQ(t.SetUnits(3), 0u);
    EXPECT_EQ(t.SetUnits(2), 2u);
    t.Stream();
    double time = -1;
    // Read returns the mask of the stations decoded in the frame; a station outside it has no
    // position.
    EXPECT_EQ(t.Read(&time), 0xB);
    EXPECT_EQ(t.PositionOf(2), nullptr);
    ASSERT_NE(t.PositionOf(3), nullptr);
    EXPECT_FLOAT_EQ(t.PositionOf(3)->z, 3); // the stand-in puts station s at z = s
    ASSERT_NE(t.QuaternionOf(1), nullptr);
    ASSERT_NE(t.VectorOf(0), nullptr);
    vctr3 zenith{0, 0, 0};
    EXPECT_EQ(t.SetHemisphere(-1, &zenith), 1);
    EXPECT_TRUE(logHas(log, "SetSHemiTrack(0) result: "));
    zenith = {1, 0, 0};
    EXPECT_EQ(t.SetHemisphere(2, &zenith), 0); // not in the mask
    char text[2048];
    t.DeviceStatus(text, sizeof text);
    // The map starts with station 0 at the left, so 0xB reads XX-X, the reverse of its binary
    // digits.
    EXPECT_NE(std::string(text).find("\nSNRMAP:XX-X"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("BIT ok~"), std::string::npos) << text;
}

TEST_F(PolhemusLibTest, FrameRatesByModel) {
    setenv("VK_PDI_SIM", "type=1,sensors=2", 1);
    Polhemus t;
    boot(t);
    EXPECT_STREQ(t.Name(), "Polhemus Patriot");
    EXPECT_EQ(t.SetProtocol(5), 0);
    EXPECT_TRUE(
        logHas(log, "Attempt to set framerate to 240Hz on device(29) not supporting 240Hz."));
    EXPECT_EQ(t.SetProtocol(6), 6);
    EXPECT_EQ(t.Rate(), 60);
    EXPECT_EQ(t.SetProtocol(512), 0);
    // 0x100 marks a launch and the low byte names the receptor, here 3. The word is returned even
    // though the device cannot launch, so only the log tells.
    EXPECT_EQ(t.SetProtocol(0x103), 0x103); // no markers on a Patriot: not supported, logged
    EXPECT_TRUE(logHas(log, "LaunchMarker not supported by device (1)"));
    char text[32];
    t.ProtocolString(text, sizeof text);
    // Still 6: neither the refused words nor the launch word replaced the stored frame rate.
    EXPECT_STREQ(text, "6: 60 Hz");
}

TEST_F(PolhemusLibTest, LatusLaunchesAMarkerOnTheReceptor) {
    setenv("VK_PDI_SIM", "type=2,receptors=4,markers=1", 1);
    Polhemus t;
    boot(t);
    EXPECT_STREQ(t.Name(), "Polhemus LATUS");
    EXPECT_EQ(t.StationMask(), 0x1u);
    EXPECT_EQ(t.SetProtocol(0x103), 0x103);
    EXPECT_TRUE(logHas(log, "LaunchMarker(3) result: "));
    // The launched map now has markers 0 and 1, and the station mask follows it from 0x1 to 0x3.
    EXPECT_TRUE(logHas(log, "GetLaunchedMarkerMap result: 0x3 "));
    EXPECT_EQ(t.StationMask(), 0x3u);
    EXPECT_EQ(t.SetProtocol(0x109), 0); // no receptor 9
    char text[2048];
    t.DeviceStatus(text, sizeof text);
    // Four receptors are present but only two markers are launched, hence XXXX against XX--.
    EXPECT_NE(std::string(text).find("\nRCPMAP:XXXX"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("\nMRKMAP:XX--"), std::string::npos) << text;
}

TEST_F(PolhemusLibTest, ShortOrStalledFramesAreNotDecodedAndTheWaitIsBounded) {
    for (const char* sim : {"sensors=2,short", "sensors=2,stall=0"}) {
        // Set before boot, since each round boots a new tracker that must see its own simulation.
        setenv("VK_PDI_SIM", sim, 1);
        Polhemus t;
        boot(t);
        t.Stream();
        double time = -1;
        auto t0 = Clock::now();
        // A frame that is too short and one that never comes end alike: nothing decoded, time
        // untouched, and the wait over within 600 ms.
        EXPECT_EQ(t.Read(&time), 0) << sim;
        EXPECT_LT(Clock::now() - t0, 600ms) << sim;
        EXPECT_EQ(time, -1);
        EXPECT_EQ(t.PositionOf(0), nullptr);
        // A standing stop request has to cut even that wait short.
        t.SetStopCheck([](int) { return true; });
        t0 = Clock::now();
        EXPECT_EQ(t.Read(&time), 0);
        EXPECT_LT(Clock::now() - t0, 50ms) << sim;
    }
}

} // namespace
