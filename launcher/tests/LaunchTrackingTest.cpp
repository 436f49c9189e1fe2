// The launcher dialog against the tracking-service manager on its fixed port, in a network of
// the test's own: a source tracker aimed in front of the listener, each failing step, the
// workspace handed to a manager started without a shell, and the lamps blinking around both.
#include "AttributeIds.h"
#include "SharedStateLedDisplay.h"
#include "TrackingServiceTest.h"
#include "ZorlaLaunchDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

namespace fs = std::filesystem;
using zetmanager::Fault;

namespace {

class LaunchTracking : public vktest::TrackingServiceTest {
protected:
    void SetUp() override {
        TrackingServiceTest::SetUp();
        char templ[] = "/tmp/vklaunchtrk-XXXXXX";
        dir = ::mkdtemp(templ);
        lamps = std::make_unique<SharedStateLedDisplay>(nullptr);
    }
    void CloseDialog() override {
        dialog.reset();
        lamps.reset();
    }
    void TearDown() override {
        TrackingServiceTest::TearDown();
        if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
        if (!cwd.empty()) fs::current_path(cwd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // An engine of one listener and 4 sources, lengths in metres.
    void StartEngine() { TrackingServiceTest::StartEngine(4); }
    CZorlaLaunchDlg& Open(LaunchOptions options = {}) {
        auto led = std::make_unique<SharedStateLedDisplay>(
            LedPort::Open("file:" + (dir / "led").string()));
        dialog = std::make_unique<CZorlaLaunchDlg>(&connection, &seq, options, std::move(led));
        // Each wait of a blink records the lamps 3 and 4 as they stand.
        dialog->sleep = [this](int ms) {
            EXPECT_EQ(ms, 333);
            const int bits = lamps->Bits();
            waits += std::to_string((bits >> 3) & 1) + std::to_string((bits >> 4) & 1) +
                     (dialog->Managers().Running() ? "+" : "") + " ";
        };
        EXPECT_TRUE(dialog->Create());
        return *dialog;
    }
    // A ZetManager on PATH that writes its arguments to `args`, one a line.
    void FakeManager() {
        fs::create_directories(dir / "bin");
        const fs::path script = dir / "bin" / "ZetManager";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                              << (dir / "args.$$") << " && mv " << (dir / "args.$$") << " "
                              << (dir / "args") << "\n";
        fs::permissions(script, fs::perms::owner_all);
        oldPath = std::getenv("PATH");
        setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    }
    std::string WaitForArgs() {
        for (int i = 0; i < 500 && !fs::exists(dir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "args");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void Listener(float x, float y, float z, float yaw) {
        ASSERT_TRUE(seq.SetPose(0, vkattr::ListenerLocationRad, x, y, z, yaw, 0.3f, 0));
    }

    fs::path dir;
    std::unique_ptr<SharedStateLedDisplay> lamps; // the test's view of the lamps
    std::unique_ptr<CZorlaLaunchDlg> dialog;
    std::string waits;
    std::string oldPath;
    fs::path cwd;
};

using vktest::ExpectNear;
using vktest::TwoFilterKinds;

} // namespace

TEST_F(LaunchTracking, AlignmentAimsTheOffsetFilterInFrontOfTheListener) {
    Serve({"-d 8 -s 0x7 -w 1"});
    StartEngine();
    auto& d = Open();
    ASSERT_EQ(client.SetAttributeInt(0, 5, 1), 0); // the tracker measures in centimetres
    Listener(1, 2, 0.5f, std::numbers::pi_v<float> / 2);
    ASSERT_TRUE(seq.SetInt(1, vkattr::SrcTrackerSensor,
                           1)); // source 1 follows station 1 of the first server

    // No filter yet: one is added, and it adds the target point rather than subtracting it.
    const MappingId m1{0, 0, 1};
    EXPECT_EQ(d.AlignSourceTracker(1), 0);
    int count = 0;
    ASSERT_EQ(client.GetNumFilters(m1, &count), 0);
    ASSERT_EQ(count, 1);
    ExpectNear(Floats(m1, 0, 1), {100, 300, 50}); // one metre along the yaw, pitch ignored
    ExpectNear(Floats(m1, 0, 2), {0, 0, 0});
    EXPECT_EQ(Int(m1, 0, 4), 0);
    EXPECT_EQ(Int(m1, 0, 5), 0);
    bool enabled = false;
    EXPECT_EQ(client.GetFilterEnabled(m1, 0, &enabled), 0);
    EXPECT_TRUE(enabled);

    // An offset filter behind one of another type is found and used again; in inches now.
    manager.Core(0)->SetFilterFactory(TwoFilterKinds);
    const MappingId m2{0, 0, 2};
    ASSERT_EQ(client.AddFilter(m2, 7), 0);
    ASSERT_EQ(client.AddFilter(m2, 3), 1);
    const float old[3] = {5, 6, 7};
    ASSERT_EQ(client.SetFilterAttributeFloatArray(m2, 1, 2, 3, old), 0);
    ASSERT_EQ(client.EnableFilter(m2, 1, false), 0);
    ASSERT_EQ(client.SetAttributeInt(0, 5, 0), 0);
    ASSERT_TRUE(seq.SetInt(2, vkattr::SrcTrackerSensor, 2));
    Listener(0, 0, 0, 0);
    EXPECT_EQ(d.AlignSourceTracker(2), 0);
    ASSERT_EQ(client.GetNumFilters(m2, &count), 0);
    EXPECT_EQ(count, 2);
    ExpectNear(Floats(m2, 1, 1), {1 / 0.0254f, 0, 0});
    ExpectNear(Floats(m2, 1, 2), {0, 0, 0});
    EXPECT_EQ(Int(m2, 1, 5), 0);
    EXPECT_EQ(client.GetFilterEnabled(m2, 1, &enabled), 0);
    EXPECT_TRUE(enabled);
}

TEST_F(LaunchTracking, AlignmentStopsAtTheFirstFailingStep) {
    auto& d = Open();
    EXPECT_EQ(d.AlignSourceTracker(1), -1); // the engine has not started
    StartEngine();
    ASSERT_TRUE(seq.SetInt(1, vkattr::SrcTrackerSensor, 1));
    ASSERT_TRUE(
        seq.SetInt(3, vkattr::SrcTrackerSensor, 5 * 32 + 1)); // a server the manager does not have
    EXPECT_EQ(d.AlignSourceTracker(1), -8);                   // no service at all
    Serve({"-d 8 -s 0x7 -w 1"});
    manager.Core(0)->SetFilterFactory(TwoFilterKinds);
    ASSERT_EQ(client.AddFilter({0, 0, 2}, 7), 0); // station 2 holds a filter of another type
    ASSERT_TRUE(seq.SetInt(2, vkattr::SrcTrackerSensor, 2));
    namespace op = zetservice;
    struct Case {
        int source;
        int falseOp; // the procedure that answers false, -1 none
        int step;
    } cases[] = {
        {4, -1, -2},
        {-1, -1, -2},
        {0, -1, -6}, // source 0 follows no tracker
        {3, -1, -8},
        {1, op::GetMapping, -8},
        {1, op::GetAttributeInt, -9},
        {1, op::GetNumFilters, -10},
        {2, op::GetFilterType, -11},
        {1, op::AddFilter, -12},
        {1, op::SetFilterAttributeFloatArray, -13},
        {1, op::SetFilterAttributeInt, -15},
        {1, op::EnableFilter, -17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + " op " + std::to_string(c.falseOp));
        Fault f;
        if (c.falseOp >= 0) f = {Fault::Mode::False, 0, c.falseOp};
        manager.SetFault(f);
        EXPECT_EQ(d.AlignSourceTracker(c.source), c.step);
    }
    manager.SetFault({});
    // The filter added by the attempts that failed later on is the one used again.
    EXPECT_EQ(d.AlignSourceTracker(1), 0);
    int count = -1;
    EXPECT_EQ(client.GetNumFilters({0, 0, 1}, &count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(LaunchTracking, JoystickAlignmentsBlinkAndThenLightTheLamp) {
    Serve({"-d 8 -s 0xF -w 1"});
    StartEngine();
    for (int s = 1; s <= 3; ++s) ASSERT_TRUE(seq.SetInt(s, vkattr::SrcTrackerSensor, s));
    auto& d = Open();
    d.PollButtons(0x20);
    d.PollButtons(0x21); // source 1
    EXPECT_EQ(waits, "01 00 01 00 ");
    EXPECT_EQ(d.AlignmentFlags(), 1);
    d.PollButtons(0x20);
    d.PollButtons(0x21); // again: no new flag
    d.PollButtons(0x20 | 0x04 | 0x02);
    EXPECT_EQ(d.AlignmentFlags(), 7);
    EXPECT_EQ((lamps->Bits() >> 4) & 1, 1);
    // Each of the four alignments blinked once; every source got its offset filter.
    EXPECT_EQ(waits.size(), 4 * 4 * 3u);
    for (int s = 1; s <= 3; ++s) {
        int count = 0;
        EXPECT_EQ(client.GetNumFilters({0, 0, s}, &count), 0);
        EXPECT_EQ(count, 1) << s;
    }
    // Button 0x08 with 0x20 held does nothing.
    waits.clear();
    d.PollButtons(0x20 | 0x08);
    EXPECT_EQ(waits, "");
}

TEST_F(LaunchTracking, TheWorkspaceClosesOpenServersAndStartsTheManagerWithoutAShell) {
    Serve({"-d 8 -s 0x3 -w 1", "-d 8 -s 0x1 -w 4"});
    ZetServer* first = manager.Core(0);
    ZetServer* fourth = manager.Core(3);
    ASSERT_TRUE(first && fourth && first->IsOpen() && fourth->IsOpen());
    FakeManager();
    const fs::path workspace = dir / "two words; $(touch pwned) \"q\".zetws";
    std::ofstream(workspace) << "workspace\n";
    cwd = fs::current_path();
    fs::current_path(dir);
    LaunchOptions o;
    o.workspace = workspace.filename().string(); // relative to the working folder
    auto& d = Open(o);                           // launched from the dialog's start
    EXPECT_FALSE(first->IsOpen());
    EXPECT_FALSE(fourth->IsOpen());
    // Lamp 3: off, on, then on again once the manager started, off.
    EXPECT_EQ(waits, "00 10 10+ 00+ ");
    EXPECT_EQ((lamps->Bits() >> 3) & 1, 0);
    EXPECT_EQ(WaitForArgs(), workspace.string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // The ended manager is reaped on a status tick: no zombie is left.
    for (int i = 0; i < 500 && d.Managers().Running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drv.Advance(100);
    }
    EXPECT_EQ(d.Managers().Running(), 0u);

    // With the joystick: 0x10 while 0x20 is held; the pass ends at the first failed call.
    server.Stop();
    fs::remove(dir / "args");
    waits.clear();
    d.PollButtons(0x20);
    d.PollButtons(0x30);
    EXPECT_EQ(WaitForArgs(), workspace.string() + "\n");
    EXPECT_EQ(waits, "00 10 10+ 00+ ");
}

TEST_F(LaunchTracking, AWorkspaceThatCannotBeLaunchedAnswersFalse) {
    FakeManager();
    struct Case {
        std::string workspace;
        std::string path; // the search path, empty: as set up
        bool launched;
    } cases[] = {
        {"", "", false},
        {(dir / "missing.zetws").string(), "", false},
        {dir.string(), "", false}, // a folder is not a workspace file
        {(dir / "w.zetws").string(), "/nonexistent", false},
        {(dir / "w.zetws").string(), "", true},
    };
    std::ofstream(dir / "w.zetws") << "w\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workspace + " " + c.path);
        LaunchOptions o;
        o.workspace = c.workspace;
        if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
        auto& d = Open(o);
        waits.clear();
        EXPECT_EQ(d.LaunchWorkspace(), c.launched);
        if (!c.path.empty()) setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
        // Only a launch that got as far as the manager blinks.
        EXPECT_EQ(waits.empty(), c.workspace.empty() || !fs::is_regular_file(c.workspace));
    }
    EXPECT_EQ(WaitForArgs(), (dir / "w.zetws").string() + "\n");
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
