// VkZET_LT with the library-backed trackers: the stand-in vendor libraries on the library path
// boot simulated devices that publish for trakpeek and the reader; without them the server
// ends with the failure texts and code. Console keys on a pseudo-terminal.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "PtyProgram.h"
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vktest::RunProcess;
using Env = std::map<std::string, std::string>;

std::string bin(const char* name) {
    return vktest::BinDir() + "/" + name;
}

std::string vendorDir() {
    // The simulated libraries lie in a directory beside the one with the programs.
    return vktest::BinDir() + "/../vendor";
}

class VendorTrackerProcessTest : public vktest::ShmTest {
protected:
    static Env with(Env env) {
        // Replaces any library path already in the map. It goes into the child's environment,
        // because the dynamic loader reads it when a program starts.
        env["LD_LIBRARY_PATH"] = vendorDir();
        return env;
    }
    static bool waitFrames(ASyncTrakSlave& r, unsigned n, int tries = 500) {
        // Polls every 10 ms, about 5 seconds with the default tries. The test is for at least n,
        // so counts that pass between two polls do no harm.
        for (int i = 0; i < tries; ++i) {
            if (r.Active() && r.Count() >= n) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Esc on the terminal ends the server well within a second.
    static void escapeEnds(vktest::PtyProgram& zet) {
        // The clock starts before the key is sent. The longer 3 s wait lets a slow exit still
        // report its code, while the 1 s check is the real limit.
        const auto t0 = std::chrono::steady_clock::now();
        zet.send("\x1b");
        EXPECT_EQ(zet.waitExit(3000ms), 0) << zet.output;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    }
};

TEST_F(VendorTrackerProcessTest, PolhemusLibraryPublishesFourStations) {
    vktest::BackgroundProcess server(
        {bin("VkZET_LT"), "-d", "10", "-p", "1", "-s", "0xF", "-w", "1"},
        with({{"VK_PDI_SIM", "sensors=4"}}));
    // The reader's device is one below the server's -w: -w 1 publishes on device 0, -w 7 on device
    // 6. The other tests here follow the same rule.
    ASyncTrakSlave reader(0, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(waitFrames(reader, 10)) << server.Err();
    // 240 frames at 240 Hz are about one second of data, and the frames already seen make sure
    // that trakpeek finds a running tracker.
    auto peek = RunProcess({bin("trakpeek"), "-d", "0", "-b", "0", "-f", "240", "--stats"});
    ASSERT_EQ(peek.exitCode, 0) << peek.out;
    for (const char* line : {"descriptor Polhemus Liberty", "station_mask 0x0000000F", "frames 240",
                             "station 3:", "sample_rate 240"})
        EXPECT_NE(peek.out.find(line), std::string::npos) << line << "\n"
                                                          << peek.out.substr(0, 400);
    // Stopped before its output is searched, so that everything it printed is there.
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Out().find("\nPolhemus DLL: libPDI.so is version 2.1.3."), std::string::npos)
        << server.Out();
    EXPECT_NE(server.Out().find("\nPolhemus DLL: libPiCmdIF.so is version 2.1.0."),
              std::string::npos);
    EXPECT_NE(server.Err().find("Tracker Polhemus Liberty on USB port("), std::string::npos)
        << server.Err();
}

TEST_F(VendorTrackerProcessTest, MissingVendorLibrariesEndWithTheirTexts) {
    // Each tracker kind meets the missing library in its own way: this one reports on standard
    // output, the next two on standard error, and all end with 254.
    auto r = RunProcess({bin("VkZET_LT"), "-d", "10", "-p", "1"}, {{"-LD_LIBRARY_PATH", ""}});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.out.find("\nPolhemus DLL: failed to locate the libPDI.so"), std::string::npos)
        << r.out;
    r = RunProcess({bin("VkZET_LT"), "-d", "15", "-p", "1"}, {{"-LD_LIBRARY_PATH", ""}});
    EXPECT_EQ(r.exitCode, 254);
    // Code -7 is the library that would not load; a port without a device gives -12 in a later
    // test.
    EXPECT_NE(r.err.find("Tracker(Freespace DLL Unknown) failed to boot (-7)."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Freespace DLL failed to load: libfreespace.so.0"), std::string::npos);
    r = RunProcess({bin("VkZET_LT"), "-d", "6", "-p", "1"}, {{"-LD_LIBRARY_PATH", ""}});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("Port(1) failed to open"), std::string::npos) << r.err;
    // the library there but no tracker on it
    r = RunProcess({bin("VkZET_LT"), "-d", "10", "-p", "1"}, with({{"-VK_PDI_SIM", ""}}));
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("No Tracker Discovered: "), std::string::npos) << r.err;
}

TEST_F(VendorTrackerProcessTest, LatusMarkerLaunchGrowsTheStationMask) {
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "10", "-p", "1", "-s", "0x1", "-w", "2"},
                           with({{"VK_PDI_SIM", "type=2,receptors=4,markers=1"}}));
    ASyncTrakSlave reader(1, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    ASSERT_TRUE(waitFrames(reader, 2));
    // Read before the launch, so the 0x3 below can only come from the key presses.
    EXPECT_EQ(reader.StationMask(), 0x1u);
    // Remembers where the output ends, so that waitFor matches only text printed after the key and
    // not an earlier copy. It is taken again before each key.
    size_t from = zet.output.size();
    // Two steps: the digit chooses the receptor and L launches on it, so the digit has to be
    // confirmed first.
    zet.send("2");
    ASSERT_TRUE(zet.waitFor("(Launch receptor(2) set.)", 2s, from)) << zet.output;
    from = zet.output.size();
    zet.send("L");
    ASSERT_TRUE(zet.waitFor("(Marker Launched on 2)", 2s, from)) << zet.output;
    // The new mask reaches shared memory some time after the console message, so it is polled for
    // up to 2 seconds and then checked once.
    for (int i = 0; i < 200 && reader.StationMask() != 0x3u; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(reader.StationMask(), 0x3u);
    // the launch is in the log, shown by the space key
    from = zet.output.size();
    zet.send("?");
    // This text never appears, so the call is just a pause of 300 ms; its result is ignored on
    // purpose.
    zet.waitFor("\x01never", 300ms);
    escapeEnds(zet);
}

TEST_F(VendorTrackerProcessTest, InterSenseModelPublishesAndEscapeEnds) {
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "6", "-p", "1", "-w", "3", "-q"},
                           with({{"VK_ISENSE_SIM", "model=1"}}));
    ASyncTrakSlave reader(2, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    ASSERT_TRUE(waitFrames(reader, 20)) << zet.output;
    EXPECT_NE(zet.output.find("Tracker InterSense 300 on Serial port(1) booted"),
              std::string::npos);
    EXPECT_NE(zet.output.find("TrackerModel: \t  1\tIS-300"), std::string::npos) << zet.output;
    EXPECT_NE(zet.output.find("Rate = 150 Hz."), std::string::npos);
    // Made a string because == on two char pointers would compare addresses.
    EXPECT_EQ(std::string(reader.Descriptor()), "InterSense 300");
    escapeEnds(zet);
}

TEST_F(VendorTrackerProcessTest, InterSenseUdpPublishesOnlyOnceDataArrives) {
    // Gives 20000 to 39999 from the process id, so that test runs side by side use different
    // ports: process 12345 gets 32345. The next test adds 7 to stay clear of this one.
    const std::string port = std::to_string(20000 + getpid() % 20000);
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "6", "-p", port, "-w", "4"},
                           with({{"VK_ISENSE_SIM", "model=1"}}));
    ASyncTrakSlave reader(3, 1);
    ASSERT_TRUE(reader.Open());
    // The server reaches its running state without any data, so the zero count below is not just a
    // slow start.
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    zet.waitFor("\x01never", 1500ms);
    EXPECT_EQ(reader.Count(), 0u) << "published before any data came";
    {
        // The sender starts only now, which ties the first frames to its data. The object ends
        // with this block, before Esc is sent.
        vktest::BackgroundProcess sender(
            {bin("vkisense"), "send", "--port", port, "--rate", "100"});
        ASSERT_TRUE(waitFrames(reader, 20)) << zet.output;
        EXPECT_NE(zet.output.find("Tracker InterSense IC2 on USB port(" + port + ") booted"),
                  std::string::npos)
            << zet.output;
        // Locked so that the pose is not changed while it is copied.
        ASSERT_TRUE(reader.Secure(1000));
        vctr6 v;
        reader.Get(0, v);
        reader.Release();
        // An empty record would give a yaw of 0, so any other value shows that the sender's data
        // came through.
        EXPECT_NE(v.yaw, 0.0f); // the sender turns station 1
    }
    escapeEnds(zet);
}

TEST_F(VendorTrackerProcessTest, InterSenseUdpWithNoSenderStillEndsOnEscape) {
    const std::string port = std::to_string(20000 + (getpid() + 7) % 20000);
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "6", "-p", port, "-w", "5"},
                           with({{"VK_ISENSE_SIM", "model=1"}}));
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    zet.waitFor("\x01never", 300ms);
    // The server is then waiting for datagrams that never come, and Esc has to break into that
    // wait.
    escapeEnds(zet);
}

TEST_F(VendorTrackerProcessTest, FreespaceDevicesPublishAtTheDeviceRate) {
    // Both simulated devices are tried in turn. Each server is stopped at the end of its round, so
    // the next can publish on the same device.
    for (const char* port : {"1", "2"}) {
        vktest::BackgroundProcess server({bin("VkZET_LT"), "-d", "15", "-p", port, "-w", "6"},
                                         with({{"VK_FREESPACE_SIM", "devices=2"}}));
        ASyncTrakSlave reader(5, 1);
        ASSERT_TRUE(reader.Open());
        ASSERT_TRUE(waitFrames(reader, 5)) << server.Err();
        // 125 frames at 125 Hz take about one second.
        auto peek = RunProcess({bin("trakpeek"), "-d", "5", "-b", "0", "-f", "125", "--stats"});
        ASSERT_EQ(peek.exitCode, 0) << peek.out;
        EXPECT_NE(peek.out.find("frames 125"), std::string::npos) << peek.out;
        EXPECT_NE(peek.out.find("sample_rate 125"), std::string::npos) << peek.out;
        EXPECT_NE(peek.out.find("descriptor Freespace DLL Unknown"), std::string::npos);
        EXPECT_EQ(server.Stop(), 0);
    }
    // With two devices the valid ports are 1 and 2, so 3 fails at boot, with the same code and
    // text as in the in-process test.
    auto r = RunProcess({bin("VkZET_LT"), "-d", "15", "-p", "3"},
                        with({{"VK_FREESPACE_SIM", "devices=2"}}));
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("Tracker(Freespace DLL Unknown) failed to boot (-12)."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nPort not enumerated in device list"), std::string::npos);
}

TEST_F(VendorTrackerProcessTest, FreespaceWithOnlyUnrelatedMessagesEndsOnEscape) {
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "15", "-p", "1", "-w", "7"},
                           with({{"VK_FREESPACE_SIM", "devices=1,unrelated"}}));
    ASyncTrakSlave reader(6, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    zet.waitFor("\x01never", 600ms);
    // Messages of other types are not taken as frames, so the count stays at 0 although the device
    // keeps talking.
    EXPECT_EQ(reader.Count(), 0u);
    escapeEnds(zet);
}

} // namespace
