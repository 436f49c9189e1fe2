// The Ascension, Logitech, Fakespace, InterTrax, US Digital and TSIP GPS drivers against
// vktrackemu on a pseudo-terminal, read back through shared memory and compared with the
// emulator's journal; their faults; gpsd as an independent decoder of the same TSIP stream.
#include "SerialEmulatorTest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vktest::BackgroundProcess;
using vktest::BinDir;

// Runs the tracking server as a child process beside an emulated device and judges what it
// publishes by what the emulator recorded sending. The emulator has to be up first, because its
// pseudo-terminal is the port the server opens; WaitErr then holds the test until the server says
// it is running, and a slave attaches to its shared memory. Frames() gathers samples, the journal
// readers turn the emulator's file into poses or fixes, and the tests look up the published values
// among them within a small tolerance. Other cases check exit codes, error text or the time a stop
// takes.
std::string bin(const char* name) {
    return BinDir() + "/" + name;
}

// One journal record: v is x, y, z, yaw, pitch, roll, the order findPose compares in; buttons
// stays -1 when the line has no such field, which tells the caller to skip the button check.
struct Pose {
    float v[6];
    int buttons = -1;
};

// A file that cannot be opened gives an empty vector rather than an error, so callers check sizes
// or fail on the lookup.
std::vector<Pose> journalPoses(const std::string& path) {
    std::vector<Pose> poses;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\"pose\":[");
        if (at == std::string::npos) continue;
        Pose p;
        // Scanning starts at the key itself, and fewer than six numbers means the record is
        // skipped, as with a line that is still being written.
        if (std::sscanf(line.c_str() + at, "\"pose\":[%f,%f,%f,%f,%f,%f]", &p.v[0], &p.v[1],
                        &p.v[2], &p.v[3], &p.v[4], &p.v[5]) != 6)
            continue;
        const size_t b = line.find("\"buttons\":");
        // The 10 skips the characters of "buttons": including both quotes and the colon.
        if (b != std::string::npos) p.buttons = std::atoi(line.c_str() + b + 10);
        poses.push_back(p);
    }
    return poses;
}

struct Fix {
    double lat, lon;
    // True when the journal line carries "dle":true; the gpsd test counts these to show that such
    // fixes were among those decoded.
    bool dle;
};

std::vector<Fix> journalFixes(const std::string& path) {
    std::vector<Fix> fixes;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\"lat\":");
        if (at == std::string::npos) continue;
        Fix f{};
        // The longitude has to follow the latitude directly in the line; with any other field
        // between them the scan returns 1 and the record is dropped.
        if (std::sscanf(line.c_str() + at, "\"lat\":%lf,\"lon\":%lf", &f.lat, &f.lon) != 2)
            continue;
        f.dle = line.find("\"dle\":true") != std::string::npos;
        fixes.push_back(f);
    }
    return fixes;
}

// An unreadable file yields an empty string, so a later find returns npos and the expectation
// fails there.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The journal pose equal to v (all six values within tol), or null.
const Pose* findPose(const std::vector<Pose>& journal, const vctr6& v, float tol = 1e-4f) {
    const float got[6] = {v.x, v.y, v.z, v.yaw, v.pitch, v.roll};
    for (const Pose& p : journal) {
        // The comparison stops at the first value out of tolerance. A NaN fails the <= test, so it
        // matches no record. Angles are compared as plain numbers, without wrapping at a full
        // turn.
        bool same = true;
        for (int i = 0; i < 6 && same; ++i) same = std::fabs(got[i] - p.v[i]) <= tol;
        if (same) return &p;
    }
    return nullptr;
}

class SerialTrackersTest : public vktest::SerialEmulatorTest {
protected:
    // The template must end in the six X characters that mkdtemp replaces, and must fit the base's
    // 32-byte dir_ with its terminator; this one has 17 characters.
    SerialTrackersTest() : SerialEmulatorTest("/tmp/vkser-XXXXXX", 8s) {}
    // Up to three stations and the digital word of one published frame. The GPS tests find
    // latitude and longitude in s[2].x and s[2].y; the other devices are checked on s[0].
    struct Frame {
        vctr6 s[3];
        unsigned digi;
    };
    // Frames as they are published, for a while or up to a number.
    static std::vector<Frame> Frames(ASyncTrakSlave& r, size_t n, std::chrono::milliseconds limit) {
        // Starting from the present count means that frames published before the call are not
        // returned.
        std::vector<Frame> frames;
        unsigned last = r.Count();
        const auto end = std::chrono::steady_clock::now() + limit;
        while (frames.size() < n && std::chrono::steady_clock::now() < end) {
            // A failed wait or a failed Secure goes back to the loop's condition, so a silent
            // server ends the call after the limit with fewer than n frames. Callers must
            // therefore check the size. Release is due only once Secure has succeeded.
            if (!r.WaitForNextData(last, 500) || !r.Secure(1000)) continue;
            // Taking the current count, not last + 1, skips frames that were published in the
            // meantime, so the result may have gaps.
            last = r.Count();
            Frame f{};
            for (int s = 0; s < 3; ++s) r.Get(s, f.s[s]);
            f.digi = r.DigiState();
            r.Release();
            frames.push_back(f);
        }
        return frames;
    }
};

// mode is the emulator's argument and part of the greeting Emulator() waits for; type and mask go
// to the server's -d and -s options.
struct ModeCase {
    const char* mode;
    const char* type;
    const char* mask;
};
// The order matters: DroppedBytesNeverPublishAPoseTheJournalLacks takes entries 0 and 1 by index.
// The tsip mask 0x7 selects three stations, since the position is read from the third.
constexpr ModeCase kModes[] = {
    {"flock", "3", "0x1"},     {"logitech", "4", "0x1"},   {"fakespace", "1", "0x1"},
    {"intertrax", "9", "0x1"}, {"usdigital", "14", "0x1"}, {"tsip", "12", "0x7"},
};

TEST_F(SerialTrackersTest, EveryModePublishesTheJournalsPosesAndRecoversFromAHangUp) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.mode);
        auto emu = Emulator(
            c.mode, {"--journal", Journal(), "--rate", std::string(c.mode) == "tsip" ? "2" : "0"});
        BackgroundProcess zet({bin("VkZET_LT"), "-d", c.type, "-p", "3", "-s", c.mask});
        ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
        // The slave's index is 2 for a server started with -p 3, one less than the option's
        // number.
        ASyncTrakSlave r(2, 1);
        ASSERT_TRUE(r.Open());
        ASSERT_TRUE(WaitCount(r, 1));
        const bool gps = std::string(c.mode) == "tsip";
        // At two fixes a second, eight GPS frames need about four seconds, which is why GPS asks
        // for fewer frames within the same limit.
        const auto frames = Frames(r, gps ? 8 : 40, 6s);
        ASSERT_GE(frames.size(), gps ? 8u : 40u);
        std::this_thread::sleep_for(100ms); // the journal line follows the record's last byte
        if (gps) {
            EXPECT_EQ(r.Units(), 3u); // metres
            const auto fixes = journalFixes(Journal());
            // fixed counts the frames that hold a position and matched those found in the journal.
            // The break lets a frame count once at most, so equal totals mean that every position
            // was found.
            int matched = 0, fixed = 0;
            for (const Frame& f : frames) {
                if (f.s[2].x == 0) continue; // satellites before the first fix
                ++fixed;
                // The published coordinates are floats and the journal's are read as doubles.
                // Between 128 and 256 neighbouring floats lie about 1.5e-5 apart, so equality
                // would fail on rounding alone; 2e-5 leaves room for it.
                for (const Fix& j : fixes)
                    if (std::fabs(f.s[2].x - j.lat) < 2e-5 && std::fabs(f.s[2].y - j.lon) < 2e-5) {
                        ++matched;
                        break;
                    }
            }
            EXPECT_EQ(matched, fixed);
            // Without a minimum, a run with no position at all would pass the check above as 0 ==
            // 0.
            EXPECT_GT(fixed, 3);
        } else {
            const auto journal = journalPoses(Journal());
            for (const Frame& f : frames) {
                const Pose* p = findPose(journal, f.s[0]);
                ASSERT_NE(p, nullptr) << f.s[0].x << " " << f.s[0].yaw << " " << f.s[0].pitch;
                // the Logitech's buttons reach the digital word
                if (p->buttons >= 0) {
                    // Only the low seven bits are compared; higher bits of the digital word may be
                    // set without failing the test.
                    EXPECT_EQ(f.digi & 0x7F, unsigned(p->buttons));
                }
            }
        }
        if (std::string(c.mode) == "intertrax") {
            // handshake at 1200 baud, then the switch, then records at 38400
            const std::string j = readAll(Journal());
            const size_t hand = j.find("\"cmd\":\"c\",\"baud\":1200");
            const size_t sw = j.find("\"switch\":38400");
            const size_t poll = j.find("\"cmd\":\"3\",\"baud\":38400");
            // The npos checks are needed beside the order checks: npos is the largest size_t, so a
            // missing switch line would still satisfy hand < sw.
            EXPECT_NE(hand, std::string::npos);
            EXPECT_NE(sw, std::string::npos);
            EXPECT_NE(poll, std::string::npos);
            EXPECT_LT(hand, sw);
            EXPECT_LT(sw, poll);
        }
        // the line hangs up; a new emulator on the same port is booted again
        emu.reset();
        std::this_thread::sleep_for(300ms);
        // Read after the pause, so frames still under way at the hang-up are already included and
        // the three awaited below must come from the new emulator. This relies on the count going
        // on across the reboot instead of starting again.
        const unsigned before = r.Count();
        // This emulator keeps no journal, so its frames are counted but not compared.
        emu = Emulator(c.mode, {"--rate", gps ? "2" : "0"});
        EXPECT_TRUE(WaitCount(r, before + 3, 6s)) << zet.Err();
        EXPECT_EQ(zet.Stop(), 0);
    }
}

// The bird streams at its own rate; every record it sends is published. The emulator paces by
// the wall clock, so the rate itself is the emulator's: the test compares what was sent in a
// window (its journal) with what was published in the same window.
TEST_F(SerialTrackersTest, FlockStreamsAtItsRate) {
    auto emu = Emulator("flock", {"--journal", Journal()});
    BackgroundProcess zet({bin("VkZET_LT"), "-d", "3", "-p", "3", "-s", "0x1"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    ASyncTrakSlave r(2, 1);
    ASSERT_TRUE(r.Open());
    // Twenty frames first, so that start-up falls outside the measured window.
    ASSERT_TRUE(WaitCount(r, 20));
    const unsigned n0 = r.Count();
    // The journal is read just after the count at both ends of the window, so the delay between
    // the two readings largely cancels out.
    const size_t s0 = journalPoses(Journal()).size();
    std::this_thread::sleep_for(3s);
    const unsigned n1 = r.Count();
    const size_t s1 = journalPoses(Journal()).size();
    // The tolerance is two percent with a floor of four records: 432 sent allow a difference of
    // 8.64, while below 200 the floor applies.
    const double sent = double(s1 - s0), published = double(n1 - n0);
    EXPECT_GT(sent, 144.0); // at least a second of streaming
    // a record or two in flight at either end of the window
    EXPECT_NEAR(published, sent, std::max(4.0, sent * 0.02));
    EXPECT_EQ(zet.Stop(), 0);
}

TEST_F(SerialTrackersTest, DroppedBytesNeverPublishAPoseTheJournalLacks) {
    for (const ModeCase& c : {kModes[0], kModes[1]}) {
        SCOPED_TRACE(c.mode);
        auto emu = Emulator(c.mode, {"--journal", Journal(), "--fault", "drop:37"});
        BackgroundProcess zet({bin("VkZET_LT"), "-d", c.type, "-p", "3", "-s", "0x1"});
        ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
        ASyncTrakSlave r(2, 1);
        ASSERT_TRUE(r.Open());
        // The frame number is far beyond what two seconds can bring, so the time limit ends the
        // collection.
        const auto frames = Frames(r, 100000, 2s);
        EXPECT_EQ(zet.Stop(), 0);
        // With server and emulator both stopped, the journal is no longer growing when it is read,
        // so no pause is needed here.
        emu.reset();
        ASSERT_GT(frames.size(), 20u);
        const auto journal = journalPoses(Journal());
        // The check runs one way: records lost to the dropped bytes may be missing from the
        // frames, but a pose put together from the remains of two records would not be found.
        for (const Frame& f : frames) ASSERT_NE(findPose(journal, f.s[0]), nullptr);
    }
}

TEST_F(SerialTrackersTest, FailedBoots) {
    {
        // a silent Flock: a bounded number of status requests, then the boot fails
        auto emu = Emulator("flock", {"--fault", "silence"});
        // Taken once the emulator is up, so only the server's run is timed. The 10 s given to
        // RunProcess is wider than the 3 s allowed here.
        const auto t0 = std::chrono::steady_clock::now();
        auto r = vktest::RunProcess({bin("VkZET_LT"), "-d", "3", "-p", "3"}, {}, 10s);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
        // 254 is -2 cut to the eight bits of an exit status; the number in brackets in the message
        // is a separate code, 0 here and -2 for the InterTrax below.
        EXPECT_EQ(r.exitCode, 254);
        EXPECT_NE(r.err.find("failed to boot (0)."), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
    }
    {
        auto emu = Emulator("logitech", {"--fault", "self-test:0x3FBE"});
        auto r = vktest::RunProcess({bin("VkZET_LT"), "-d", "4", "-p", "3"}, {}, 10s);
        EXPECT_EQ(r.exitCode, 254);
        EXPECT_NE(r.err.find("SELF(0),MPU(*),EPROM(*),RAM(*),TFRAME(*),MOUSE(*),PORT(*),"
                             "EEPROM(*),TBDEFD(*)"),
                  std::string::npos)
            << r.err;
    }
    {
        auto emu = Emulator("intertrax", {"--fault", "silence"});
        auto r = vktest::RunProcess({bin("VkZET_LT"), "-d", "9", "-p", "3"}, {}, 10s);
        EXPECT_EQ(r.exitCode, 254);
        EXPECT_NE(r.err.find("failed to boot (-2)."), std::string::npos) << r.err;
    }
}

TEST_F(SerialTrackersTest, OversizeRepliesAndNoiseBursts) {
    {
        // 128-word replies: the words past the channel table are ignored
        auto emu = Emulator("fakespace", {"--journal", Journal(), "--fault", "oversize:128"});
        BackgroundProcess zet({bin("VkZET_LT"), "-d", "1", "-p", "3", "-s", "0x1"});
        ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
        ASyncTrakSlave r(2, 1);
        ASSERT_TRUE(r.Open());
        const auto frames = Frames(r, 10, 5s);
        ASSERT_EQ(frames.size(), 10u);
        // The emulator is still running, so the journal line of the last frame gets time to be
        // written.
        std::this_thread::sleep_for(100ms);
        const auto journal = journalPoses(Journal());
        for (const Frame& f : frames)
            EXPECT_NE(findPose(journal, f.s[0]), nullptr) << f.s[0].yaw << " " << f.s[0].pitch;
        EXPECT_EQ(zet.Stop(), 0);
    }
    {
        // a burst of noise full of DLE and report ids: later fixes are still the journal's
        auto emu =
            Emulator("tsip", {"--journal", Journal(), "--rate", "2", "--fault", "noise:1000"});
        BackgroundProcess zet({bin("VkZET_LT"), "-d", "12", "-p", "3", "-s", "0x7"});
        ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
        ASyncTrakSlave r(2, 1);
        ASSERT_TRUE(r.Open());
        const auto frames = Frames(r, 100000, 6s);
        EXPECT_EQ(zet.Stop(), 0);
        emu.reset();
        // Shows that the burst was really sent; otherwise the run could pass without having met
        // any noise.
        ASSERT_NE(readAll(Journal()).find("\"noise\":1000"), std::string::npos);
        const auto fixes = journalFixes(Journal());
        ASSERT_GT(fixes.size(), 8u);
        int published = 0;
        for (const Frame& f : frames) {
            // Frames without a position yet are left out; the minimum below makes sure that enough
            // others remain.
            if (f.s[2].x == 0) continue;
            bool found = false;
            for (const Fix& j : fixes)
                found = found ||
                        (std::fabs(f.s[2].x - j.lat) < 2e-5 && std::fabs(f.s[2].y - j.lon) < 2e-5);
            EXPECT_TRUE(found) << f.s[2].x << " " << f.s[2].y;
            ++published;
        }
        EXPECT_GT(published, 5);
    }
}

TEST_F(SerialTrackersTest, GpsWaitEndsOnAStopRequest) {
    // one fix a second: the server spends most of its time inside the GPS read's wait
    auto emu = Emulator("tsip", {"--rate", "1"});
    BackgroundProcess zet({bin("VkZET_LT"), "-d", "12", "-p", "3", "-s", "0x7"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    // Gives the server time to leave its start-up and settle into waiting for fixes.
    std::this_thread::sleep_for(1500ms);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(zet.Stop(), 0);
    // The limit is shorter than the second between fixes, so a server that noticed the request
    // only when the next fix arrived could overrun it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 700ms);
}

// gpsd, as an independent TSIP decoder, reads the same stream from the emulator's mirror while
// the tracking server reads the line: both agree with the journal on every fix.
TEST_F(SerialTrackersTest, GpsdDecodesTheSameFixes) {
    if (access("/usr/sbin/gpsd", X_OK) != 0) GTEST_SKIP() << "gpsd is not installed";
    // In its own network namespace the loopback address leads to the gpsd started below, not to
    // one already running on the host. It has to come before that start, because a child inherits
    // the namespace.
    if (!vktest::EnterPrivateNetwork()) GTEST_SKIP() << "no private network namespace";
    const std::string tee = ports_ + "/TEE";
    auto emu = Emulator("tsip", {"--journal", Journal(), "--rate", "2", "--tee", "pty:" + tee});
    BackgroundProcess zet({bin("VkZET_LT"), "-d", "12", "-p", "3", "-s", "0x7"});
    ASSERT_TRUE(WaitErr(zet, "Running ...")) << zet.Err();
    // -N keeps gpsd in the foreground so the process can be stopped, -n makes it read the device
    // before a client asks, and -b keeps it from writing to the device.
    BackgroundProcess gpsd({"/usr/sbin/gpsd", "-N", "-n", "-b", tee});
    int fd = -1;
    // Retries for about five seconds while gpsd starts listening. A socket whose connect failed is
    // closed and replaced, since its state is then unspecified.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(2947);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_GE(fd, 0) << gpsd.Err();
    // gpsd streams reports to a client only after this request.
    const std::string watch = "?WATCH={\"enable\":true,\"json\":true};\n";
    ASSERT_EQ(::write(fd, watch.data(), watch.size()), ssize_t(watch.size()));
    ASyncTrakSlave r(2, 1);
    ASSERT_TRUE(r.Open());
    std::string text;
    std::vector<Frame> frames;
    unsigned last = r.Count();
    const auto end = std::chrono::steady_clock::now() + 9s;
    while (std::chrono::steady_clock::now() < end) {
        // One thread serves both sources: the 20 ms poll is short against the 500 ms between
        // fixes, so the count is looked at often enough.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            // A read may end in the middle of a line, so the text is collected here and split into
            // reports after the loop.
            text.append(buf, size_t(n));
        }
        if (r.Count() != last && r.Secure(100)) {
            last = r.Count();
            Frame f{};
            r.Get(2, f.s[2]);
            r.Release();
            frames.push_back(f);
        }
    }
    ::close(fd);
    EXPECT_EQ(zet.Stop(), 0);
    gpsd.Stop();
    emu.reset();
    const auto fixes = journalFixes(Journal());
    ASSERT_GT(fixes.size(), 10u);
    // Picks the fix with the smallest sum of latitude and longitude differences. The starting 1e9
    // exceeds any real sum, so null is left for an empty list, which the size check above
    // excludes.
    auto nearest = [&](double lat, double lon) {
        const Fix* best = nullptr;
        double d = 1e9;
        for (const Fix& j : fixes) {
            const double e = std::fabs(j.lat - lat) + std::fabs(j.lon - lon);
            if (e < d) d = e, best = &j;
        }
        return best;
    };
    int tpv = 0, withDle = 0;
    for (size_t at = text.find("\"class\":\"TPV\""); at != std::string::npos;
         at = text.find("\"class\":\"TPV\"", at + 1)) {
        const size_t eol = text.find('\n', at);
        // An unfinished last line has no newline; npos as the length then takes the rest of the
        // text.
        const std::string line = text.substr(at, eol == std::string::npos ? eol : eol - at);
        const size_t la = line.find("\"lat\":"), lo = line.find("\"lon\":");
        // Reports without a position, as before the first fix, are passed over.
        if (la == std::string::npos || lo == std::string::npos) continue;
        const double lat = std::atof(line.c_str() + la + 6), lon = std::atof(line.c_str() + lo + 6);
        const Fix* j = nearest(lat, lon);
        ASSERT_NE(j, nullptr);
        EXPECT_NEAR(lat, j->lat, 1e-5) << line;
        EXPECT_NEAR(lon, j->lon, 1e-5) << line;
        ++tpv;
        // The bool adds 0 or 1.
        withDle += j->dle;
    }
    EXPECT_GT(tpv, 5) << text.substr(0, 2000);
    EXPECT_GT(withDle, 2);
    int published = 0;
    for (const Frame& f : frames) {
        if (f.s[2].x == 0) continue;
        const Fix* j = nearest(f.s[2].x, f.s[2].y);
        EXPECT_NEAR(f.s[2].x, j->lat, 1e-5);
        EXPECT_NEAR(f.s[2].y, j->lon, 1e-5);
        ++published;
    }
    EXPECT_GT(published, 5);
}

} // namespace
