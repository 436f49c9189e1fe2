// The view against a running engine on the local engine library, in a real window driven with
// real pointer and key events: the engine's scene appears and goes, a drag writes the pose
// back, a tracker station moves the eye, and closing the window ends only the view.
#include "AttributeIds.h"
#include "OglApp.h"

#include "BackgroundProcess.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "PngFile.h"
#include "PrivateDisplay.h"
#include "ProcessRunner.h"

#include <QsaVaneSelectInterface.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

// Sends the window manager's close message to the top-level windows of that title; how many.
int SendWindowClose(const std::string& title);

namespace {

// The view with what a frame showed kept for the test thread.
class TestApp : public OglApp {
public:
    using OglApp::OglApp;
    void DrawOverlay() override {
        OglApp::DrawOverlay();
        std::lock_guard<std::mutex> lock(mutex);
        frames++;
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        std::copy(eye, eye + 6, seenEye);
        seenSources = 0;
        shown.clear();
        for (int i = 0; i < sources.Count(); ++i)
            if (soundsrc* s = Source(i)) {
                ++seenSources;
                double x, y, z;
                gluProject(s->pose[0], s->pose[1], s->pose[2], modelview, projection, viewport, &x,
                           &y, &z);
                shown.push_back({int(std::lround(x)), height - int(std::lround(y)), s->pose[0],
                                 s->pose[1], s->pose[2]});
            }
        seenStations = stationCount;
    }
    // Runs the test's action on the view thread, where menu choices are made.
    void Timer(int value) override {
        std::function<void()> run;
        {
            std::lock_guard<std::mutex> lock(mutex);
            run.swap(onViewThread);
        }
        if (run) run();
        OglApp::Timer(value);
    }
    std::function<void()> onViewThread;
    struct Shown {
        int x, y; // window position, y from the top
        float px, py, pz;
    };
    std::mutex mutex;
    int frames = 0;
    std::vector<uint8_t> pixels;
    float seenEye[6] = {};
    int seenSources = 0;
    int seenStations = 0;
    std::vector<Shown> shown;
};

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = "vkview" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
        ::setenv("VK_SHM_PREFIX", prefix_.c_str(), 1);
        ::setenv("VANECOM", "ENG", 1); // the local engine library
        engine = std::make_unique<MLEngine>(select.Ptr());
    }
    void TearDown() override {
        if (app) app->Stop();
        app.reset();
        {
            CritSecLock lock(engine->GetLock());
            engine->Control(0, vkattr::CtrlStop);
        }
        engine.reset();
        ::unsetenv("VK_SHM_PREFIX");
        vktest::RunProcess({"sh", "-c", "rm -f /dev/shm/" + prefix_ + "*"});
    }
    // One listener at the origin and two sources (or more), lengths in centimetres.
    void StartEngine(int sources = 2) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetInt(0, vkattr::NumListeners, 1));
        ASSERT_TRUE(engine->SetInt(0, vkattr::NumSources, sources));
        ASSERT_TRUE(engine->SetInt(0, vkattr::Units, 3));
        ASSERT_TRUE(engine->SetInt(0, vkattr::HeartBeatRate, 1000));
        ASSERT_TRUE(engine->Control(0, vkattr::CtrlStart));
        ASSERT_TRUE(engine->SetPose(0, vkattr::ListenerLocationRad, 0, 0, 0, 0, 0, 0));
        ASSERT_TRUE(engine->SetPose(0, vkattr::SrcLocationRad, 100, 0, 150, 0, 0, 0));
        ASSERT_TRUE(engine->SetPose(1, vkattr::SrcLocationRad, -200, 100, 150, 0, 0, 0));
        ASSERT_TRUE(engine->SetInt(0, vkattr::CurrentSoundSrc, 0));
        ASSERT_TRUE(engine->SetString(0, vkattr::SourceName, "Guitar", 6));
        ASSERT_TRUE(engine->SetString(1, vkattr::SourceName, "Voice", 5));
    }
    void Open() {
        app = std::make_unique<TestApp>(nullptr, engine.get(), &clock);
        app->SetWindowPlacement(0, 0, 640, 480);
        ASSERT_TRUE(app->Start(0));
        EXPECT_EQ(app->Title().rfind("Velkor Tarrowind v0.582 on ", 0), 0u) << app->Title();
    }
    // Moves the view's clock in steps of 50 ms until done holds (at most 200 steps).
    template <class Done> bool Until(Done done) {
        for (int i = 0; i < 200; ++i) {
            clock.AdvanceNs(50'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::lock_guard<std::mutex> lock(app->mutex);
            if (done()) return true;
        }
        return false;
    }
    void Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = vktest::RunProcess(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    float EngineX(int source) {
        CritSecLock lock(engine->GetLock());
        float p[6] = {};
        engine->GetPose(source, vkattr::SrcLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
        return p[0];
    }

    std::string prefix_;
    QsaVaneSelectInterface select;
    std::unique_ptr<MLEngine> engine;
    vk::ManualMonotonicClock clock;
    std::unique_ptr<TestApp> app;
};

} // namespace

TEST_F(Viewer, TheEngineSceneAppearsAndGoes) {
    Open();
    // stopped engine: the grid only
    ASSERT_TRUE(Until([&] { return app->frames > 0; }));
    EXPECT_EQ(app->seenSources, 0);
    StartEngine();
    ASSERT_TRUE(Until([&] { return app->seenSources == 2; }));
    ASSERT_TRUE(Until([&] { return app->shown.size() == 2 && app->shown[0].px > 0.99f; }));
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        // centimetres to metres
        EXPECT_NEAR(app->shown[0].px, 1.0, 1e-4);
        EXPECT_NEAR(app->shown[0].pz, 1.5, 1e-4);
        EXPECT_NEAR(app->shown[1].px, -2.0, 1e-4);
        // each source is drawn where it stands: Voice in dark green, Guitar (the current
        // source, so picked) in the highlight orange
        const auto& s = app->shown[1];
        const uint8_t* p = &app->pixels[(size_t(479 - s.y) * 640 + size_t(s.x)) * 3];
        EXPECT_TRUE(p[1] > p[0] + 20 && p[1] > p[2] + 20) << int(p[0]) << "," << int(p[1]);
        const auto& c = app->shown[0];
        const uint8_t* q = &app->pixels[(size_t(479 - c.y) * 640 + size_t(c.x)) * 3];
        EXPECT_TRUE(q[0] > q[2] + 40) << int(q[0]) << "," << int(q[1]) << "," << int(q[2]);
    }
    if (const char* shots = std::getenv("VK_SCREENSHOT_DIR")) {
        std::lock_guard<std::mutex> lock(app->mutex);
        EXPECT_TRUE(vktest::WritePng(std::string(shots) + "/Viewer.png", 640, 480, app->pixels));
    }
    {
        CritSecLock lock(engine->GetLock());
        engine->SetPose(0, vkattr::SrcLocationRad, 100, 300, 150, 0, 0, 0);
    }
    ASSERT_TRUE(
        Until([&] { return !app->shown.empty() && std::fabs(app->shown[0].py - 3) < 1e-4; }));
    {
        CritSecLock lock(engine->GetLock());
        engine->Control(0, vkattr::CtrlStop);
    }
    ASSERT_TRUE(Until([&] { return app->seenSources == 0; }));
    {
        CritSecLock lock(engine->GetLock());
        EXPECT_EQ(app->statics.Count(), 2); // the grid and the view frame stay
        EXPECT_EQ(app->pickables.Count(), 0);
    }
}

// A press on source 1 and a move: the pose goes to the engine in its units, and source 1
// becomes the current source.
TEST_F(Viewer, ADragWritesThePoseBack) {
    StartEngine();
    Open();
    ASSERT_TRUE(Until([&] { return app->shown.size() == 2; }));
    int x, y;
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        x = app->shown[1].x, y = app->shown[1].y;
    }
    Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"});
    Xdo({"mousemove", std::to_string(x + 60), std::to_string(y)});
    ASSERT_TRUE(Until([&] { return std::fabs(EngineX(1) + 200) > 5; })) << EngineX(1);
    Xdo({"mouseup", "1"});
    const float engineX = EngineX(1);
    ASSERT_TRUE(Until([&] { return std::fabs(app->shown[1].px * 100 - engineX) < 0.5; }));
    CritSecLock lock(engine->GetLock());
    int current = -1;
    engine->GetInt(0, vkattr::CurrentSoundSrc, &current);
    EXPECT_EQ(current, 1);
    float p[6];
    engine->GetPose(1, vkattr::SrcLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
    EXPECT_NEAR(p[2], 150, 0.5); // a plain drag keeps the height
    EXPECT_GT(p[0], -200);
}

// The group word chooses the drawn shape: "Tape" only as the whole word, any case; "Dot" also
// hides the name.
TEST_F(Viewer, GroupWordsChooseTheShape) {
    StartEngine(3);
    {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetString(0, vkattr::GroupName, "tAPE", 4));
        ASSERT_TRUE(engine->SetString(1, vkattr::GroupName, "Tapes", 5));
        ASSERT_TRUE(engine->SetString(2, vkattr::GroupName, "dot", 3));
    }
    Open();
    ASSERT_TRUE(Until([&] { return app->seenSources == 3; }));
    ASSERT_TRUE(Until([&] { return app->frames > 3; }));
    CritSecLock lock(engine->GetLock());
    auto inst = [&](int i) {
        for (int j = 0; j < app->pickables.Count(); ++j)
            if (auto* b = dynamic_cast<OglQSAInst*>(app->pickables.Get(j));
                b && b->object == app->Source(i))
                return b;
        return static_cast<OglQSAInst*>(nullptr);
    };
    ASSERT_NE(inst(0), nullptr);
    EXPECT_EQ(inst(0)->overrideModel, app->models[kTapeMsg]);
    EXPECT_EQ(inst(1)->overrideModel, nullptr);
    EXPECT_FLOAT_EQ(inst(1)->scale[0], 0.4f);
    EXPECT_EQ(inst(2)->overrideModel, app->models[kUniRadSrc]);
    EXPECT_FLOAT_EQ(inst(2)->scale[0], 0.08f);
    EXPECT_EQ(app->Source(2)->name, "");
}

// A station published in centimetres: found at ignition, followed after the space key.
TEST_F(Viewer, ATrackerStationMovesTheEye) {
    vktest::BackgroundProcess publisher({vktest::BinDir() + "/trakpub", "-d", "0", "-b", "0", "-s",
                                         "0", "-u", "1", "-r", "100", "-t", "60", "-p",
                                         "150,20,170,0,0,0"},
                                        {{"VK_SHM_PREFIX", prefix_}});
    ASSERT_TRUE(publisher.WaitForOutput("ready"));
    Open();
    ASSERT_TRUE(Until([&] { return app->frames > 0; }));
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        EXPECT_EQ(app->seenStations, 1);
        EXPECT_FLOAT_EQ(app->seenEye[0], -6); // not followed before the space key
    }
    Xdo({"mousemove", "--sync", "320", "240", "key", "space"});
    ASSERT_TRUE(Until([&] { return std::fabs(app->seenEye[0] - 1.5f) < 1e-4; }));
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        EXPECT_NEAR(app->seenEye[1], 0.2, 1e-4);
        EXPECT_NEAR(app->seenEye[2], 1.7, 1e-4);
    }
    Xdo({"key", "ctrl+z"}); // off, and back to the default viewpoint
    ASSERT_TRUE(Until([&] { return std::fabs(app->seenEye[0] + 6) < 1e-4; }));
    publisher.Stop();
}

// The Track menu's entries name their own bins' descriptors, at ignition and after "ReScan ALL";
// choosing one turns tracking on with its banner, and "None" turns both off.
TEST_F(Viewer, TrackMenuEntriesNameTheirBinAndSwitchTheBanner) {
    auto publish = [&](const char* device, const char* descriptor) {
        return std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/trakpub", "-d", device, "-b", "0", "-s",
                                     "0", "-D", descriptor, "-r", "100", "-t", "60", "-p",
                                     "1,2,3,0,0,0"},
            std::map<std::string, std::string>{{"VK_SHM_PREFIX", prefix_}});
    };
    auto head = publish("0", "Head"), hand = publish("1", "Hand");
    ASSERT_TRUE(head->WaitForOutput("ready"));
    ASSERT_TRUE(hand->WaitForOutput("ready"));
    Open();
    ASSERT_TRUE(Until([&] { return app->frames > 0; }));
    std::vector<std::string> atStart, rescanned;
    std::string before, on, off;
    bool chosen = false, tracking = false, done = false;
    {
        std::lock_guard<std::mutex> lock(app->mutex);
        app->onViewThread = [&] {
            std::vector<std::string> s = app->trackEntries;
            app->MenuSelect(14);
            std::vector<std::string> r = app->trackEntries;
            std::string b = app->bannerText;
            const bool c = app->MenuSelect(42);
            const bool t = app->ViewTrackingOn();
            std::string o = app->bannerText;
            app->MenuSelect(11);
            std::lock_guard<std::mutex> lock(app->mutex);
            atStart = s, rescanned = r, before = b, chosen = c, tracking = t, on = o;
            off = app->bannerText;
            done = true;
        };
    }
    ASSERT_TRUE(Until([&] { return done; }));
    const std::vector<std::string> entries{"ZET(1,1,1) Head", "ZET(2,1,1) Hand"};
    EXPECT_EQ(atStart, entries);
    EXPECT_EQ(rescanned, entries);
    EXPECT_EQ(before, OglApp::kNotice);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(tracking);
    EXPECT_EQ(on, "Velkor Tracking");
    EXPECT_EQ(off, OglApp::kNotice);
}

// Without a display no window can be made: Start says so instead of waiting for ever, and the
// process goes on.
TEST_F(Viewer, NoDisplayNoView) {
    if (glutGet(GLUT_INIT_STATE)) GTEST_SKIP() << "GLUT already runs in this process";
    const std::string display = std::getenv("DISPLAY");
    ::unsetenv("DISPLAY");
    app = std::make_unique<TestApp>(nullptr, engine.get(), &clock);
    EXPECT_FALSE(app->Start(0));
    EXPECT_FALSE(app->IsRunning());
    EXPECT_EQ(app->Title(), "");
    ::setenv("DISPLAY", display.c_str(), 1);
}

// The window manager's close ends the view, not the process; a new view opens after it.
TEST_F(Viewer, ClosingTheWindowEndsOnlyTheView) {
    Open();
    ASSERT_TRUE(Until([&] { return app->frames > 0; }));
    const int sent = SendWindowClose(app->Title());
    ASSERT_EQ(sent, 1);
    for (int i = 0; i < 200 && app->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(app->IsRunning());
    app->Stop();
    app.reset();
    Open();
    EXPECT_TRUE(Until([&] { return app->frames > 0; }));
    Xdo({"mousemove", "--sync", "320", "240", "key", "Escape"});
    for (int i = 0; i < 200 && app->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(app->IsRunning());
}

// Each test process has an X server of its own, since the tests move the pointer and press
// keys.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ::setenv("LP_NUM_THREADS", "0", 1); // Mesa draws on the view's thread
    vktest::PrivateDisplay display;
    if (!display.Start()) return 1;
    const int result = RUN_ALL_TESTS();
    if (glutGet(GLUT_INIT_STATE)) glutExit(); // before the server goes
    return result;
}
