// The server core with a driver the test steers: open results, mappings, attributes, and the
// sampling thread publishing into real shared memory, read back by the tracking reader.
#include "ZetServer.h"
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// A Read result that stands for a failed sample. Tests push it into the script in place of a
// station mask.
constexpr int kFail = -1;

// A device whose frames the test hands out one by one (or lets run freely), on a clock the
// test owns: each frame is 10 ms after the one before.
class FakeTracker : public Tracker {
public:
    // The values that succeed: Open goes on to open a port when openResult is 3, and Boot counts
    // any result above 0 as booted.
    int openResult = 3, bootResult = 1;
    // Atomic because the test sets it while the sampling thread is inside Read. The same holds for
    // reads, which the test polls from outside.
    std::atomic<bool> freeRun{false};
    std::atomic<int> reads{0};
    // Moves only when Read delivers a frame, so measured rates do not depend on how fast the
    // machine runs.
    vk::ManualMonotonicClock clock;
    TrackerCapabilities caps;

    // Sets up four stations, all available and all in the mask. The clock is handed over by
    // address and is a member, so it must be driven through this object.
    FakeTracker() {
        AllocateStations(4);
        stationMask_ = availableStations_ = 0xF;
        deviceCode_ = 0x700;
        deviceRate_ = 400;
        name_ = "Fake";
        SetClock(&clock);
    }
    // Queues the result of one later Read. A Read that is already waiting finds it on its next
    // pass.
    void Push(int mask) {
        std::lock_guard<std::mutex> hold(lock_);
        script_.push_back(mask);
    }
    // Changes the yaw that later frames carry. Read rewrites x alone, so the yaw stays until it is
    // set again; set it before pushing the frame that should show it.
    void SetYaw(int s, float yaw) {
        std::lock_guard<std::mutex> hold(lock_);
        samples_[size_t(s)].yaw = yaw;
    }
    // A refused open leaves kFileNotFound as the status, which the server puts in its message as
    // 17.
    int Open(int port, int) override {
        if (openResult == 3) return OpenPort(("~" + std::to_string(port)).c_str(), 0, 8, 0, 0);
        status_ = kFileNotFound;
        return 0;
    }
    // The failure text is set before the result is returned, so the server can log it after its
    // own message about the boot.
    int Boot(int) override {
        if (bootResult < 1) setFailureText("no answer from the fake");
        booted_ = bootResult > 0;
        return bootResult;
    }
    int DeviceStatus(char* buf, int len) override {
        if (buf && len > 0) std::snprintf(buf, size_t(len), "fake status");
        return 1;
    }
    TrackerCapabilities Capabilities() override { return caps; }
    // Blocks until there is a frame to deliver. Scripted results come first, then free running,
    // and with neither it pauses and looks again, so a test decides exactly how many frames exist.
    int Read(double* time) override {
        int mask = 0;
        for (;;) {
            {
                // The lock covers just the look at the queue. Holding it through the pause below
                // would keep Push from adding the frame being waited for.
                std::lock_guard<std::mutex> hold(lock_);
                if (!script_.empty()) {
                    mask = script_.front();
                    script_.pop_front();
                    break;
                }
            }
            if (freeRun) {
                mask = int(stationMask_);
                break;
            }
            // A pause that was cut short ends the wait. It returns before the clock and the
            // counter move, so an abandoned wait does not count as a frame.
            if (Pause(2)) return 0;
        }
        // Scripted failures pass through here as well, so they take up 10 ms and add to reads like
        // any other frame.
        clock.AdvanceNs(10000000);
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The x of all four stations is the frame's number, counted from 1: the fifth frame
            // carries 5. Tests use this to tell which frame was published.
            for (int s = 0; s < 4; ++s) samples_[size_t(s)].x = float(reads + 1);
        }
        ++reads;
        if (time) *time = ElapsedSeconds();
        return mask;
    }

private:
    // Guards the script and the samples, which the test thread writes while the sampling thread is
    // in Read.
    std::mutex lock_;
    std::deque<int> script_;
};

// Gives every test a server whose driver factory hands out the fake, with the server's log and
// stderr output kept out of the test report.
class ZetServerTest : public vktest::ShmTest {
protected:
    void SetUp() override {
        ShmTest::SetUp();
        testing::internal::CaptureStderr();
        // Runs inside server.Open, so openResult, bootResult and caps must be set before that
        // call. Type 8 gets the server's own default driver, 7 and 9 get the fake, and other types
        // get none. The fixture keeps a pointer for steering and does not delete the fake.
        server.SetDriverFactory([this](int type) -> Tracker* {
            if (type == 8) return ZetServer::DefaultDriver(type);
            if (type != 7 && type != 9) return nullptr;
            fake = new FakeTracker;
            fake->openResult = openResult;
            fake->bootResult = bootResult;
            fake->caps = caps;
            return fake;
        });
    }
    // The server is closed before the base class tears down. The stderr capture from SetUp must be
    // ended here, because the test library allows one capture at a time.
    void TearDown() override {
        server.Close();
        testing::internal::GetCapturedStderr();
        ShmTest::TearDown();
    }
    // Opens the fake on port 1 (shared-memory id 0) with the sensor mask, streaming or polled.
    void OpenFake(unsigned mask = 0xF, int smid = 0, bool streaming = true) {
        // The slot option counts from 1 and smid from 0, so id 0 is passed as "1". Both strings
        // are locals that outlive the parse, which takes pointers into them.
        std::string s = std::to_string(mask), w = std::to_string(smid + 1);
        char* argv[] = {(char*)"VkZET_LT", (char*)"-s", s.data(),
                        (char*)"-w",       w.data(),    (char*)(streaming ? "-z+" : "-z-")};
        ASSERT_TRUE(server.ParseOptions(6, argv));
        ASSERT_EQ(server.Open(9, 1, false), 0);
    }
    // Matches the whole text and the level, so a message with a different line break or level does
    // not count.
    bool HasMessage(const std::string& text, int level) {
        for (int i = 0; i < server.Log().Count(); ++i) {
            const auto e = server.Log().At(unsigned(i));
            if (e.text == text && e.level == level) return true;
        }
        return false;
    }
    // Ignores the level and counts repeats, for the tests that need to know a message was logged
    // once.
    int CountMessages(const std::string& text) {
        int n = 0;
        for (int i = 0; i < server.Log().Count(); ++i)
            if (server.Log().At(unsigned(i)).text == text) ++n;
        return n;
    }
    // Waits until the bin's count reaches n.
    bool WaitCount(ASyncTrakSlave& r, unsigned n) {
        // Gives up after 2000 sleeps of 1 ms, about two seconds or more. A count already past n is
        // accepted too.
        for (int i = 0; i < 2000; ++i) {
            if (r.Count() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    int openResult = 3, bootResult = 1;
    TrackerCapabilities caps;
    FakeTracker* fake = nullptr;
    // Declared last so that it is destroyed first: its factory refers to the members above.
    ZetServer server;
};

// Goes through the failures in the order Open meets them: type, port, boot. The returned code is
// also the level of the message, and the driver's own failure text follows at -5.
TEST_F(ZetServerTest, OpenResults) {
    EXPECT_EQ(server.Open(5, 1, false), -1);
    EXPECT_TRUE(HasMessage("\nDevice (TYPE=5 Spatial Systems) not supported.", -1));
    EXPECT_EQ(server.Open(16, 1, false), -1);
    EXPECT_TRUE(HasMessage("Unknown device type specified.", -1));
    EXPECT_EQ(server.Open(3, 1, false), -1); // no driver in this build
    openResult = 0;
    EXPECT_EQ(server.Open(9, 4, false), -3);
    EXPECT_TRUE(HasMessage("Port(4) failed to open (status = 17).", -3));
    openResult = 3;
    bootResult = -7;
    EXPECT_EQ(server.Open(9, 4, false), -4);
    EXPECT_TRUE(HasMessage("Tracker(Fake) failed to boot (-7).", -4));
    EXPECT_TRUE(HasMessage("no answer from the fake", -5));
    // A failed boot leaves no driver behind, so the next Open starts over without a Close in
    // between.
    EXPECT_EQ(server.Driver(), nullptr);
    bootResult = 1;
    ASSERT_EQ(server.Open(9, 4, false), 0);
    EXPECT_EQ(server.Open(9, 4, false), -2);
    EXPECT_TRUE(HasMessage("Open: ZET already open", -2));
    EXPECT_TRUE(server.Close());
    EXPECT_FALSE(server.Close());
}

TEST_F(ZetServerTest, SharedMemoryIdAndMappings) {
    // Without a slot option the id comes from the port. The results fit one less than the port,
    // cut to four bits: 257 gives 256 and so 0, and 0 gives -1 and so 15.
    struct Case {
        int port, id;
    } cases[] = {{3, 2}, {257, 0}, {0, 15}, {1, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(server.Open(9, c.port, false), 0);
        // A value no case expects, so an output that was left unwritten shows up.
        int id = -9;
        ASSERT_TRUE(server.GetAttributeInt(2, &id));
        EXPECT_EQ(id, c.id) << c.port;
        server.Close();
    }
    // Mask 0x5 has bits 0 and 2, which gives mappings for stations 0 and 2.
    char a0[] = "VkZET_LT", a1[] = "-s", a2[] = "0x5";
    char* argv[] = {a0, a1, a2};
    ASSERT_TRUE(server.ParseOptions(3, argv));
    ASSERT_EQ(server.Open(9, 1, false), 0);
    int n = 0;
    ASSERT_TRUE(server.GetMappingSize(&n));
    ASSERT_EQ(n, 2);
    MappingId list[2];
    // The list size must have room for both mappings; asking for one is refused rather than cut
    // short.
    EXPECT_FALSE(server.GetMappingList(1, list));
    EXPECT_TRUE(HasMessage("GetMappingList: Invalid mapping size requested", -1));
    ASSERT_TRUE(server.GetMappingList(2, list));
    EXPECT_EQ(list[0].station, 0);
    EXPECT_EQ(list[1].station, 2);
    int station = -1;
    EXPECT_TRUE(server.GetMapping({7, 0, 2}, &station)); // the id takes no part in lookup
    EXPECT_EQ(station, 2);
    EXPECT_FALSE(server.GetMapping({0, 0, 1}, &station));
    EXPECT_TRUE(HasMessage("GetMapping: Mapping (0,0,1) doesn't exist", -1));
    // A device station of -1 removes the mapping, so the size drops from 2 to 1.
    EXPECT_TRUE(server.SetMapping({9, 0, 2}, -1));
    ASSERT_TRUE(server.GetMappingSize(&n));
    EXPECT_EQ(n, 1);
    // Bins, stations and ids outside the shared memory are refused
    EXPECT_FALSE(server.SetMapping({0, 16, 0}, 1));
    EXPECT_FALSE(server.SetMapping({0, 0, 32}, 1));
    EXPECT_FALSE(server.SetMapping({0, 1, 1}, 40));
    EXPECT_EQ(server.AddFilter({0, -1, 0}, 3), -1);
    EXPECT_FALSE(server.SetAttributeInt(2, 16));
    // A filter call on a missing mapping makes one without a device station
    EXPECT_EQ(server.AddFilter({0, 3, 4}, 3), -1);
    ASSERT_TRUE(server.GetMapping({0, 3, 4}, &station));
    EXPECT_EQ(station, -1);
    // Changing the id re-keys the mappings
    ASSERT_TRUE(server.SetAttributeInt(2, 5));
    // Two mappings again: station 0, which was left after the removal, and the one the filter call
    // made.
    ASSERT_TRUE(server.GetMappingList(2, list));
    EXPECT_EQ(list[0].id, 5);
    EXPECT_EQ(list[1].id, 5);
}

// Covers which refusals fail the call, which are just logged, and whether the sampling thread
// survives them.
TEST_F(ZetServerTest, AttributeRefusalsAndTexts) {
    EXPECT_FALSE(server.GetAttributeInt(3, nullptr));
    EXPECT_TRUE(HasMessage("GetAttributeInt: ZET Not Open", -1));
    OpenFake();
    int v = 0;
    EXPECT_FALSE(server.GetAttributeInt(7, &v));
    EXPECT_TRUE(HasMessage("GetAttributeInt: Invalid Attribute(7/23)", -1));
    // Writing this read-only attribute returns true and is reported in the log alone.
    EXPECT_TRUE(server.SetAttributeInt(18, 3));
    EXPECT_TRUE(HasMessage("SetAttributeInt: ZetDeviceType cannot be set.", -2));
    // A refused write logs twice: the reason at -2, then the general failure at -3.
    EXPECT_FALSE(server.SetAttributeInt(19, 2));
    EXPECT_TRUE(HasMessage("SetAttributeInt: ZetLaunchMarker requires LATUS.", -2));
    EXPECT_TRUE(HasMessage("SetAttributeInt: Set Failed", -3));
    ASSERT_TRUE(server.StartThread());
    // One float short of the three required, tried while sampling runs: the thread must still be
    // running after the refusal.
    const float two[2] = {1, 0};
    EXPECT_FALSE(server.SetAttributeFloatArray(9, 2, two));
    EXPECT_TRUE(HasMessage("SetAttributeFloatArray: Align requires 3 floats", -1));
    EXPECT_TRUE(HasMessage("SetAttributeFloatArray: Set Failed", -3));
    EXPECT_TRUE(server.IsThreadRunning());
    const float three[3] = {1, 2, 3};
    EXPECT_FALSE(server.SetAttributeFloatArray(12, 3, three));
    EXPECT_TRUE(HasMessage("SetAttributeFloatArray: Invalid Attribute", -3));
    // The leading integer is used and the text after it ignored, so "3 extra" sets 3.
    EXPECT_TRUE(server.SetAttributeString(16, "3 extra"));
    EXPECT_EQ(fake->Protocol(), 3);
    EXPECT_FALSE(server.SetAttributeString(16, "x3"));
    EXPECT_TRUE(HasMessage(
        "SetAttributeString: Invalid Protocol.  Protocol string must start with an integer.", -1));
    EXPECT_TRUE(server.SetAttributeString(17, ""));
    EXPECT_TRUE(server.IsThreadRunning());
    char text[8];
    // The X filling makes a missing terminator visible, since the comparison would then run on
    // into it.
    std::memset(text, 'X', sizeof text);
    ASSERT_TRUE(server.GetFilterAttributeString({0, 0, 0}, -1, 0, 5, text));
    EXPECT_STREQ(text, "Mapp"); // always terminated within the length
    // The length includes the terminator: 8 leaves room for 7 characters of "fake status".
    ASSERT_TRUE(server.GetAttributeString(20, sizeof text, text));
    EXPECT_STREQ(text, "fake st");
    server.StopThread(true); // nothing else logs from here on
    // Seven characters and the terminator fill the 8 bytes exactly, the edge between fitting and
    // being cut.
    server.Log().Add(0, "ALIGNED");
    std::memset(text, 'X', sizeof text);
    ASSERT_TRUE(server.GetLastMessage(nullptr, nullptr, 8, text));
    EXPECT_STREQ(text, "ALIGNED");
    AttributeDescriptor d[30];
    EXPECT_FALSE(server.GetAvailableAttributes(-4, d));
    // More room than there are attributes is accepted, unlike the negative size above.
    ASSERT_TRUE(server.GetAvailableAttributes(30, d));
    EXPECT_STREQ(d[22].name, "Tracker Description");
}

TEST_F(ZetServerTest, EveryFrameIsPublishedOncePerBin) {
    OpenFake(0xF);
    // Device station 2 now feeds station 5 of bin 1 besides its own place in bin 0.
    ASSERT_TRUE(server.SetMapping({0, 1, 5}, 2)); // a second bin
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave bin0(0, 2);
    ASSERT_TRUE(bin0.Open());
    ASSERT_EQ(bin0.CurrentBin(0), 0);
    for (int i = 0; i < 5; ++i) fake->Push(0xF);
    ASSERT_TRUE(WaitCount(bin0, 5));
    EXPECT_EQ(bin0.Count(), 5u); // four mappings, one count per frame
    vctr6 v;
    ASSERT_TRUE(bin0.Get(3, v));
    // x carries the frame number, so 5 shows that the last frame pushed is the one being read.
    EXPECT_FLOAT_EQ(v.x, 5);
    EXPECT_STREQ(bin0.Descriptor(), "Fake");
    EXPECT_EQ(bin0.StationMask(), 0xFu);
    ASSERT_EQ(bin0.CurrentBin(1), 1);
    EXPECT_EQ(bin0.Count(), 5u);
    ASSERT_TRUE(bin0.Get(5, v));
    EXPECT_FLOAT_EQ(v.x, 5);
    // Read-back uses the server's id and the mapping's bin
    int count = 0;
    // Read through the server instead of the reader, the second bin must show the same five
    // frames.
    ASSERT_TRUE(server.GetFilterAttributeInt({0, 1, 5}, -1, 5, &count));
    EXPECT_EQ(count, 5);
    float pos[3];
    ASSERT_TRUE(server.GetFilterAttributeFloatArray({0, 1, 5}, -1, 1, 3, pos));
    EXPECT_FLOAT_EQ(pos[0], 5);
    // Frame rate on the driver's clock: frames 10 ms apart
    float rate[4];
    // Frames 0.01 s apart give 1 / 0.01 = 100 per second. The pushed frames arrive much faster in
    // real time, so the result proves which clock is used.
    ASSERT_TRUE(server.GetFilterAttributeFloatArray({0, 0, 0}, -1, 6, 4, rate));
    EXPECT_NEAR(rate[0], 100, 0.01);
    EXPECT_NEAR(rate[2], 100, 0.01);
    // This attribute has four floats, and asking for five is refused.
    EXPECT_FALSE(server.GetFilterAttributeFloatArray({0, 0, 0}, -1, 6, 5, rate));
    server.StopThread(true);
    EXPECT_FALSE(server.IsThreadRunning());
}

TEST_F(ZetServerTest, AzimuthZeroAndComponents) {
    OpenFake(0x3);
    fake->SetYaw(0, 0.7f);
    fake->SetYaw(1, 0.7f);
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(0, 1);
    ASSERT_TRUE(r.Open());
    fake->Push(0x3);
    ASSERT_TRUE(WaitCount(r, 1));
    server.ZeroAzimuth(); // the yaw just published, 0.7, becomes straight ahead
    // Undoing and zeroing again must start from the unshifted yaw. Had the second zero taken the
    // shifted value 0, the next frame would read 1.2 instead of 1.2 - 0.7 = 0.5.
    server.UnzeroAzimuth();
    server.ZeroAzimuth();
    fake->SetYaw(0, 1.2f);
    fake->Push(0x3);
    ASSERT_TRUE(WaitCount(r, 2));
    euler e;
    ASSERT_TRUE(r.Get(0, e));
    EXPECT_NEAR(e.yaw, 0.5f, 1e-6);
    // Station 1 had the same yaw and keeps it: zeroing acts on station 0.
    ASSERT_TRUE(r.Get(1, e));
    EXPECT_FLOAT_EQ(e.yaw, 0.7f);
    // Position and quaternion only: the angles stay as they were. The write restarts the
    // thread, whose publisher starts the bin afresh.
    ASSERT_TRUE(server.SetAttributeInt(4, 5));
    // Waits for the new components and a zero count together. The old count was 2, so WaitCount
    // for 1 would otherwise pass at once on the earlier frames.
    for (int i = 0; i < 2000 && !(r.Components() == 5 && r.Count() == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(r.Components(), 5u);
    fake->SetYaw(1, 2.0f);
    fake->Push(0x3);
    ASSERT_TRUE(WaitCount(r, 1));
    EXPECT_FALSE(r.Get(1, e)); // the bin carries no angles now
    quaternion q;
    EXPECT_TRUE(r.Get(1, q));
    EXPECT_EQ(r.Components(), 5u);
}

TEST_F(ZetServerTest, RunsOfFailedReadsAreReportedOnce) {
    OpenFake(0x1);
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(0, 1);
    ASSERT_TRUE(r.Open());
    // A hundred good frames first, so the error message has a count to report.
    for (int i = 0; i < 100; ++i) fake->Push(0x1);
    ASSERT_TRUE(WaitCount(r, 100));
    for (int i = 0; i < 3; ++i) fake->Push(kFail);
    fake->Push(0x1);
    // The count rises by one over the whole run, because failed reads are not published.
    ASSERT_TRUE(WaitCount(r, 101));
    // the recovery is logged just after the frame is published
    for (int i = 0; i < 2000 && CountMessages("Running. (after 3 error samples)") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CountMessages("Error: Sampling error. (after 100 valid samples)"), 1);
    EXPECT_EQ(CountMessages("Running. (after 3 error samples)"), 1);
}

// The server asks the driver what it can do: the mode it cannot run in is changed (and said),
// a status title logs the device's status at the start, a quiet driver's failed reads are not
// logged, and a status word that carries the buttons is published as the digital state.
TEST_F(ZetServerTest, TheDriversCapabilitiesSteerSampling) {
    // Set before OpenFake, since the factory copies it when the driver is made.
    caps = {.streams = false,
            .reportsFailedReads = false,
            .statusIsDigital = true,
            .statusTitle = "Fake LATUS"};
    OpenFake(0x1);
    // The status word must be in place before sampling starts. Its low seven bits are published:
    // 0x1D5 & 0x7F is 0x55.
    fake->DriverStatus() = 0x1D5;
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(0, 1);
    ASSERT_TRUE(r.Open());
    // The failure goes before the good frame, so once the good one is counted the failure has been
    // dealt with and its absence from the log means something.
    fake->Push(kFail);
    fake->Push(0x1);
    ASSERT_TRUE(WaitCount(r, 1));
    EXPECT_EQ(server.Options().continuous, 0);
    EXPECT_TRUE(HasMessage("Streaming not supported on Fake.", 3));
    EXPECT_TRUE(HasMessage("Fake LATUS:\nfake status", 3));
    EXPECT_EQ(r.DigiState(), 0x55u);
    // Stopped before counting, so no late message can change the result.
    server.StopThread(true);
    EXPECT_EQ(CountMessages("Error: Sampling error. (after 0 valid samples)"), 0);
}

// The reverse of the case above: polling is asked for and streaming is switched on. The driver
// keeps the default for reporting failures, so the failed read is logged, with 0 valid samples
// before it.
TEST_F(ZetServerTest, ADriverThatOnlyStreamsIsNotPolled) {
    caps = {.polls = false};
    OpenFake(0x1, 0, false);
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(0, 1);
    ASSERT_TRUE(r.Open());
    fake->Push(kFail);
    fake->Push(0x1);
    ASSERT_TRUE(WaitCount(r, 1));
    EXPECT_EQ(server.Options().continuous, 1);
    EXPECT_TRUE(HasMessage("Polling not supported on Fake.", 3));
    server.StopThread(true);
    EXPECT_EQ(CountMessages("Error: Sampling error. (after 0 valid samples)"), 1);
}

// No frame is pushed, so Read stays in its pause loop until the stop reaches it.
TEST_F(ZetServerTest, AStopEndsADeviceWaitAtOnce) {
    OpenFake(0x1);
    ASSERT_TRUE(server.StartThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // inside Read, waiting
    const auto t0 = std::chrono::steady_clock::now();
    server.StopThread(true);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(server.IsThreadRunning());
    // A generous limit: it tells a prompt stop from a hang without depending on the machine's
    // load.
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_TRUE(HasMessage("Closing", 6));
}

// Races attribute writes, read-backs and mask changes against stopping and restarting, to show
// that the server's locking lets sampling survive them.
TEST_F(ZetServerTest, AttributeWritesDuringSamplingAndRepeatedRestarts) {
    OpenFake(0xF);
    // Frames must come without pushes here, as both threads are busy with the server.
    fake->freeRun = true;
    ASSERT_TRUE(server.StartThread());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int i = 0;
        while (!done) {
            server.SetAttributeInt(12, i);
            const float offset[6] = {float(i), 0, 0, 0, 0, 0};
            server.SetAttributeFloatArray(7, 6, offset);
            int count = 0;
            server.GetFilterAttributeInt({0, 0, 1}, -1, 5, &count);
            // Every tenth pass changes the mask between three and four stations: i = 10 has bit 8
            // and gives 0xF, i = 20 does not and gives 0x7.
            if (++i % 10 == 0) server.SetAttributeInt(3, 0x7 | (i & 8));
        }
    });
    for (int cycle = 0; cycle < 100; ++cycle) {
        // the writer's mask changes stop and start the thread as well
        server.StopThread(true);
        // Must succeed even when the writer has started the thread since the stop above.
        ASSERT_TRUE(server.RestartThread());
    }
    done = true;
    writer.join();
    EXPECT_TRUE(server.IsThreadRunning());
    // and sampling goes on afterwards
    const int reads = fake->reads.load();
    for (int i = 0; i < 2000 && fake->reads.load() == reads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(fake->reads.load(), reads);
}

// Type 8 takes the default driver, so these writes meet a driver that makes its own frames instead
// of waiting for a script.
TEST_F(ZetServerTest, OffsetsAndQueriesWhileTheSimulatorRuns) {
    char a0[] = "VkZET_LT", a1[] = "-s", a2[] = "0x7";
    char* argv[] = {a0, a1, a2};
    ASSERT_TRUE(server.ParseOptions(3, argv));
    ASSERT_EQ(server.Open(8, 1, false), 0);
    ASSERT_TRUE(server.StartThread());
    ASyncTrakSlave r(0, 1);
    ASSERT_TRUE(r.Open());
    for (int i = 0; i < 20; ++i) {
        const float offset[6] = {float(i), 0, 0, 0, 0, 0};
        ASSERT_TRUE(server.SetAttributeFloatArray(7, 6, offset));
        ASSERT_TRUE(server.SetAttributeInt(11, i & 1));
        ASSERT_TRUE(server.SetAttributeInt(14, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken after the last write. More than two further frames must follow, which rules out one
    // that was already on its way.
    const unsigned count = r.Count();
    for (int i = 0; i < 200 && r.Count() <= count + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(r.Count(), count + 2);
}

TEST_F(ZetServerTest, StatusReportShowsTheMaskedLinesOrAll) {
    char a0[] = "VkZET_LT", a1[] = "-s", a2[] = "0x9";
    char* argv[] = {a0, a1, a2};
    ASSERT_TRUE(server.ParseOptions(3, argv));
    EXPECT_FALSE(server.StatusReport(true)); // no driver yet
    ASSERT_EQ(server.Open(8, 1, false), 0);
    // Counts are compared as differences, since opening the driver may have logged lines of its
    // own.
    const int before = server.Log().Count();
    ASSERT_TRUE(server.StatusReport(false));
    // line 0, then the lines of mask bits 0 and 3
    ASSERT_EQ(server.Log().Count() - before, 3);
    EXPECT_EQ(server.Log().At(unsigned(before)).text, server.Driver()->StatusLine(0));
    EXPECT_EQ(server.Log().At(unsigned(before + 1)).text, server.Driver()->StatusLine(1));
    EXPECT_EQ(server.Log().At(unsigned(before + 2)).text, server.Driver()->StatusLine(4));
    const int middle = server.Log().Count();
    ASSERT_TRUE(server.StatusReport(true));
    EXPECT_EQ(server.Log().Count() - middle, 5);
    // A mask with high bits ends at the last line the driver has
    ASSERT_TRUE(server.SetAttributeInt(3, int(0x80000001u)));
    const int high = server.Log().Count();
    ASSERT_TRUE(server.StatusReport(false));
    EXPECT_EQ(server.Log().Count() - high, 2);
}

} // namespace
