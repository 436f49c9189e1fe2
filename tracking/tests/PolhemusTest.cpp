// The Polhemus serial driver against vktrackemu on a pseudo-terminal: the model table, poses
// equal to the emulator's journal, faults, a missing port, and the hang-up recovery.
#include "SerialEmulatorTest.h"

#include "Fastrak.h"
#include "ZetServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vktest::BackgroundProcess;
using vktest::BinDir;

// Runs the driver, mostly as the VkZET_LT program, against an emulated tracker and compares what a
// reader of the shared data sees with what the emulator wrote down. Each end-to-end test starts
// the emulator first, then the driver, waits for a log line, and only then opens an ASyncTrakSlave
// on the same device number, 2. Where the journal is used, driver and emulator are both stopped
// before it is read, so that it is complete. The FastrakStatus tests need no process and feed
// reply strings to the parser.
std::string bin(const char* name) {
    return BinDir() + "/" + name;
}

// Holds x, y, z, yaw, pitch and roll in that order, as the comparisons below index it.
struct JournalPose {
    float v[6];
};

// frame and station to pose, in centimetres and degrees
std::map<std::pair<unsigned, int>, JournalPose> readJournal(const std::string& path) {
    std::map<std::pair<unsigned, int>, JournalPose> poses;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("\"frame\":");
        // The journal also records commands; lines without a frame are passed over.
        if (at == std::string::npos) continue;
        unsigned frame = 0;
        int station = 0;
        JournalPose p{};
        // All eight fields must convert, so a line cut off in the middle adds no pose. A second
        // line for the same frame and station would replace the first.
        if (std::sscanf(line.c_str() + at,
                        "\"frame\":%u,\"station\":%d,\"pose\":[%f,%f,%f,%f,%f,%f]", &frame,
                        &station, &p.v[0], &p.v[1], &p.v[2], &p.v[3], &p.v[4], &p.v[5]) == 8)
            poses[{frame, station}] = p;
    }
    return poses;
}

class PolhemusTest : public vktest::SerialEmulatorTest {
protected:
    PolhemusTest() : SerialEmulatorTest("/tmp/vkpolh-XXXXXX", 5s) {}
    std::unique_ptr<BackgroundProcess> Emulator(std::vector<std::string> extra) {
        return SerialEmulatorTest::Emulator("polhemus", std::move(extra));
    }
};

TEST(FastrakStatus, ModelBitsFromTheStatusRecord) {
    // Builds a status reply of fixed columns: 3 + 3 + 3 + 6 + 6 + 32 characters and the line end
    // make 55. The identity is padded or cut to 32, so the length does not depend on the model
    // name, and the array's last byte is for the terminator.
    auto record = [](const char* version, const char* ident, int error = 0) {
        char r[56];
        std::snprintf(r, sizeof r, "21S%3s%3d%6s%6s%-32.32s\r\n", "000", error, "", version, ident);
        return std::string(r, 55);
    };
    struct Case {
        const char* version;
        const char* ident;
        unsigned code;
        const char* name;
        int stations, rate, protocol;
    } cases[] = {
        {"  3.00", "FASTRAK", 0x201, "FasTRAK", 4, 120, 3},
        {" 53.00", "INSIDETRAK", 0x203, "InsideTRAK", 2, 30, 2},
        {"  33 3", "ISOTRAK II", 0x204, "IsoTRAK2", 2, 60, 2},
        {"  3.00", "IS300", 0x209, "InterSense 300", 4, 150, 3},
        {"  3.00", "IS600", 0x219, "InterSense 600", 4, 150, 3},
        {"  1-01", "ISOTRAK", 0x200, "IsoTRAK", 1, 30, 2},
    };
    for (const auto& c : cases) {
        Fastrak f;
        int error = -1;
        ASSERT_TRUE(f.ParseStatus(record(c.version, c.ident, 65), &error)) << c.name;
        EXPECT_EQ(error, 65);
        // The low 16 bits hold the model; the two bits tested next lie above them and tell how the
        // record sat in the reply.
        EXPECT_EQ(unsigned(f.DeviceCode()) & 0xFFFF, c.code) << c.name;
        EXPECT_TRUE(f.DeviceCode() & 0x10000);  // the record starts the reply
        EXPECT_TRUE(f.DeviceCode() & 0x100000); // and ends with its line feed
        // The lowest model bit goes with streaming: 0x201 and 0x219 have it, 0x200 and 0x204 do
        // not.
        EXPECT_EQ(f.Capabilities().streams, (c.code & 1) != 0) << c.name; // IsoTRAKs poll
        int stations = 0;
        f.ApplyModel(&stations);
        EXPECT_STREQ(f.Name(), c.name);
        EXPECT_EQ(stations, c.stations);
        EXPECT_EQ(f.Protocol(), c.protocol);
        char text[16];
        f.ProtocolString(text, sizeof text);
        EXPECT_STREQ(text, c.protocol == 3 ? "3: 32 bit" : "2: 16 bit");
    }
    // A reply cut short of the offsets the status is read from is not understood
    Fastrak f;
    // The identity starts at column 21, so at 40 characters the name FASTRAK is still whole; a
    // readable name alone is not enough.
    EXPECT_FALSE(f.ParseStatus(record("  3.00", "FASTRAK").substr(0, 40), nullptr));
    EXPECT_FALSE(f.ParseStatus("21S", nullptr));
    // Error codes are character values: 'x' is 120, the number that appears in the log text of the
    // hang-up test below.
    EXPECT_STREQ(Fastrak::ErrorName('x'), "Receiver Out of Motion Box.");
    EXPECT_STREQ(Fastrak::ErrorName('i'), "Not Used in FASTRAK");
    EXPECT_STREQ(Fastrak::ErrorName(200), "Unknown error code.");
}

TEST(FastrakStatus, StationReplyNamesOnlyTheStationsItLists) {
    // The first digit is station 1 and becomes bit 0, so 0101 gives 0xA, stations 2 and 4. Digits
    // beyond count are left out: 1111 with a count of 2 gives 0x3. Stations the reply does not
    // reach stay off.
    struct Case {
        const char* reply;
        int count;
        bool readable;
        unsigned read;
    } cases[] = {
        {"21l1100\r\n", 4, true, 0x3},
        {"21l11\r\n", 4, true, 0x3}, // two stations: the line end is
                                     // no station
        {"21l1\r\n", 4, true, 0x1},
        {"21l0101\r\n", 4, true, 0xA},
        {"21l1111\r\n", 2, true, 0x3},
        {"21l11", 4, false, 0},   // cut off before the line end
        {"21l\r\n", 4, false, 0}, // names no station
        {"21l1x01\r\n", 4, false, 0},
        {"xxl1111\r\n", 4, false, 0},
        {"", 4, false, 0},
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so a call that reports success without writing the
        // mask is caught.
        unsigned read = 0xDEAD;
        EXPECT_EQ(Fastrak::ParseStationReply(c.reply, c.count, &read), c.readable) << c.reply;
        if (c.readable) {
            EXPECT_EQ(read, c.read) << c.reply;
        }
    }
}

TEST_F(PolhemusTest, EveryModelBootsAndPublishes) {
    struct Case {
        const char* model;
        const char* booted;
        bool polled;
    } cases[] = {
        {"fastrak", "Tracker FasTRAK on Serial port(3) booted", false},
        {"insidetrak", "Tracker InsideTRAK on Serial port(3) booted", false},
        {"isotrak", "Tracker IsoTRAK on Serial port(3) booted", true},
        {"isotrak2", "Tracker IsoTRAK2 on Serial port(3) booted", true},
        {"is300", "Tracker InterSense 300 on Serial port(3) booted", false},
        {"is600", "Tracker InterSense 600 on Serial port(3) booted", false},
    };
    for (const auto& c : cases) {
        // Without pacing the emulator does not hold to the model's record rate, which keeps the
        // loop over six models short.
        auto emu = Emulator({"--model", c.model, "--no-pace"});
        BackgroundProcess zet({bin("VkZET_LT"), "-d", "2", "-p", "3", "-s", "0x1"});
        ASSERT_TRUE(WaitErr(zet, c.booted)) << c.model << zet.Err();
        ASyncTrakSlave r(2, 1);
        ASSERT_TRUE(r.Open());
        EXPECT_TRUE(WaitCount(r, 5)) << c.model << zet.Err();
        // Models that cannot stream must say so in the log and still publish, since the driver
        // then asks for each record.
        if (c.polled) {
            EXPECT_NE(zet.Err().find("Streaming not supported on"), std::string::npos) << c.model;
        }
        // The driver has to be gone before the next round starts another one on the same port and
        // device number.
        EXPECT_EQ(zet.Stop(), 0);
    }
}

TEST_F(PolhemusTest, PosesEqualTheJournal) {
    // Runs paced, unlike the boot test, so the reader can keep up with the frames it collects.
    auto emu = Emulator({"--stations", "4", "--journal", Journal()});
    BackgroundProcess zet({bin("VkZET_LT"), "-d", "2", "-p", "3", "-s", "0xF"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    ASyncTrakSlave r(2, 1);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(WaitCount(r, 1));
    std::vector<std::array<vctr6, 4>> frames;
    unsigned last = r.Count();
    // A wait that times out ends the loop, and the count of 30 checked afterwards turns that into
    // a failure.
    while (frames.size() < 30 && r.WaitForNextData(last, 1000)) {
        ASSERT_TRUE(r.Secure(1000));
        // Holding the data while copying keeps the four stations of one update together. The count
        // is read again inside the hold, so updates that arrived in between are not waited for a
        // second time.
        last = r.Count();
        std::array<vctr6, 4> f;
        for (int s = 0; s < 4; ++s) r.Get(s, f[size_t(s)]);
        r.Release();
        frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(zet.Stop(), 0);
    emu.reset();
    const auto journal = readJournal(Journal());
    for (const auto& f : frames) {
        for (int s = 0; s < 4; ++s) {
            const vctr6& v = f[size_t(s)];
            // The emulated x grows by 0.01 per frame, so it names the frame: 1.23 is frame 123.
            // Each station looks up its own frame, since one update may hold stations from
            // different frames.
            const unsigned frame = unsigned(std::lround(v.x / 0.01));
            auto it = journal.find({frame, s});
            ASSERT_NE(it, journal.end()) << "frame " << frame << " station " << s;
            const float* j = it->second.v;
            EXPECT_NEAR(v.x, j[0], 1e-4);
            EXPECT_NEAR(v.y, j[1], 1e-4);
            EXPECT_NEAR(v.z, j[2], 1e-4);
            // The journal is in degrees and the published pose in radians.
            EXPECT_NEAR(v.yaw, j[3] * 0.017453292f, 1e-4);
            EXPECT_NEAR(v.pitch, j[4] * 0.017453292f, 1e-4);
            EXPECT_NEAR(v.roll, j[5] * 0.017453292f, 1e-4);
        }
    }
}

TEST_F(PolhemusTest, ConfigurationCommandsOnTheLine) {
    auto emu = Emulator({"--stations", "4", "--journal", Journal(), "--no-pace"});
    // One hemisphere is given for all stations, so H1 and H4 must carry the same vector. The
    // alignment's unit vectors are sent 200 long, as the A1 command shows.
    BackgroundProcess zet(
        {bin("VkZET_LT"), "-d", "2", "-p", "3", "-s", "0xF", "-h", "0,0,1", "-a", "1,0,0;0,1,0"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    EXPECT_EQ(zet.Stop(), 0);
    emu.reset();
    std::ifstream in(Journal());
    // The extra parentheses keep the compiler from reading this line as the declaration of a
    // function.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for each command anywhere in the journal; their order is not checked.
    for (const char* cmd :
         {"\"cmd\":\"H1,0.0,0.0,1.0\"", "\"cmd\":\"H4,0.0,0.0,1.0\"", "\"cmd\":\"l4,1\"",
          "\"cmd\":\"O3,2,4\"", "\"cmd\":\"f\"", "\"cmd\":\"u\"", "\"cmd\":\"C\"",
          "\"cmd\":\"A1, 0.0000,0.0000,0.0000, 200.0000,0.0000,0.0000, 0.0000,200.0000,0.0000\"",
          "\"cmd\":\"A4, 0.0000"})
        EXPECT_NE(all.find(cmd), std::string::npos) << cmd;
}

TEST_F(PolhemusTest, DroppedBytesNeverPublishAPoseTheJournalLacks) {
    auto emu = Emulator({"--stations", "4", "--journal", Journal(), "--fault", "drop:97"});
    // A pose put together from a damaged record would give a frame the journal lacks, or a y or
    // roll that differs from the journal's for that frame.
    BackgroundProcess zet({bin("VkZET_LT"), "-d", "2", "-p", "3", "-s", "0xF"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    ASyncTrakSlave r(2, 1);
    ASSERT_TRUE(r.Open());
    std::vector<std::array<vctr6, 4>> frames;
    unsigned last = r.Count();
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
        // Lost records make gaps, so a timeout only starts the next round. Release is called only
        // when Secure has succeeded.
        if (!r.WaitForNextData(last, 500) || !r.Secure(1000)) continue;
        last = r.Count();
        std::array<vctr6, 4> f;
        for (int s = 0; s < 4; ++s) r.Get(s, f[size_t(s)]);
        r.Release();
        frames.push_back(f);
    }
    EXPECT_EQ(zet.Stop(), 0);
    emu.reset();
    ASSERT_GT(frames.size(), 20u);
    const auto journal = readJournal(Journal());
    int checked = 0;
    for (const auto& f : frames) {
        for (int s = 0; s < 4; ++s) {
            const vctr6& v = f[size_t(s)];
            // A station with no record so far reads as all zeros and has no journal entry to
            // match.
            if (v.x == 0 && v.y == 0 && v.z == 0) continue; // not published yet
            const unsigned frame = unsigned(std::lround(v.x / 0.01));
            auto it = journal.find({frame, s});
            ASSERT_NE(it, journal.end()) << "frame " << frame << " station " << s;
            EXPECT_NEAR(v.y, it->second.v[1], 1e-4);
            EXPECT_NEAR(v.roll, it->second.v[5] * 0.017453292f, 1e-4);
            ++checked;
        }
    }
    // Without this the test could pass by skipping nearly everything as unpublished.
    EXPECT_GT(checked, 40);
}

TEST_F(PolhemusTest, SilentDeviceAndMissingPort) {
    auto emu = Emulator({"--fault", "silence"});
    const auto t0 = std::chrono::steady_clock::now();
    auto r = vktest::RunProcess({bin("VkZET_LT"), "-d", "2", "-p", "3"}, {}, 10s);
    // The driver has to give up on a silent line by itself; the 10 seconds above only stop a
    // hanging process.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("Tracker(Polhemus) failed to boot (-3)."), std::string::npos) << r.err;
    // The emulator serves port 3, so port 9 fails at opening, before any exchange with a device.
    r = vktest::RunProcess({bin("VkZET_LT"), "-d", "2", "-p", "9"});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("Port(9) failed to open (status = 17)."), std::string::npos) << r.err;
}

TEST_F(PolhemusTest, BitErrorIsClearedAndTheHangUpRecovered) {
    auto emu = Emulator({"--fault", "bit-error:65", "--fault", "sensor-error:x", "--no-pace"});
    // The server runs inside the test here, so its log can be counted entry by entry instead of
    // searched as text.
    ZetServer server;
    // Keeps the server's messages out of the test output; the captured text is dropped at the end.
    testing::internal::CaptureStderr();
    // The option parser takes char*, so the arguments are writable arrays and not literals.
    char a0[] = "VkZET_LT", a1[] = "-s", a2[] = "0x3";
    char* argv[] = {a0, a1, a2};
    ASSERT_TRUE(server.ParseOptions(3, argv));
    ASSERT_EQ(server.Open(2, 3, false), 0);
    // Counts entries that start with the text; rfind from position 0 matches only at the
    // beginning.
    auto logged = [&](const std::string& text) {
        int n = 0;
        for (int i = 0; i < server.Log().Count(); ++i)
            if (server.Log().At(unsigned(i)).text.rfind(text, 0) == 0) ++n;
        return n;
    };
    // Checked before the thread starts, which shows that the error is cleared during Open.
    EXPECT_EQ(logged("0: Cleared bit error 65: X Driver Linearity"), 1);
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(2, 1);
    ASSERT_TRUE(r.Open());
    // After five updates several records have carried the sensor error, so a count of one proves
    // that repeats are not logged.
    ASSERT_TRUE(WaitCount(r, 5));
    // the sensor's error is logged once, however many records carry it
    EXPECT_EQ(logged("Sensor 1: Error #120: Receiver Out of Motion Box."), 1);
    EXPECT_EQ(logged("Sensor 2: Error #120"), 1);
    emu.reset(); // the line hangs up
    // Long enough for several attempts on the dead line, of which only the first may be logged.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(logged("Error: Sampling error."), 1);
    // Taken before the emulator returns, so the five updates awaited next can only come from the
    // new connection.
    const unsigned before = r.Count();
    // The new emulator has no faults, so sensor 1 goes from error #120 to none and that change is
    // logged once.
    emu = Emulator({"--no-pace"});
    EXPECT_TRUE(WaitCount(r, before + 5, 3s));
    EXPECT_TRUE(r.Active());
    EXPECT_EQ(logged("Tracker FasTRAK on port(3) booted again"), 1);
    EXPECT_EQ(logged("Sensor 1: No Errors."), 1);
    server.Close();
    testing::internal::GetCapturedStderr();
}

} // namespace
