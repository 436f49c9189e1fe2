// VizoClient in a real window on an X server of the test's own, with sensors published on the
// tracking shared memory by trakpub: the scan, the objects on the grid, a tracked object and a
// tracked eye, and the program itself driven with keys.
#include "VizoApp.h"

#include "ASyncTrakSlave.h"
#include "BackgroundProcess.h"
#include "PngFile.h"
#include "PrivateDisplay.h"
#include "ProcessRunner.h"
#include "ShmTestEnv.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

class TestApp : public VizoApp {
public:
    using VizoApp::VizoApp;
    void DrawOverlay() override {
        VizoApp::DrawOverlay();
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The colour where a world point shows; magenta when it falls outside the window.
    const uint8_t* At(float x, float y, float z) const {
        static const uint8_t outside[3] = {255, 0, 255};
        double px, py, pz;
        gluProject(x, y, z, modelview, projection, viewport, &px, &py, &pz);
        const long wx = std::lround(px), wy = std::lround(py);
        if (wx < 0 || wy < 0 || wx >= width || wy >= height || pixels.empty()) return outside;
        return &pixels[(size_t(wy) * size_t(width) + size_t(wx)) * 3];
    }
    // A point on the face towards the eye (-x) of a box of the default size at x, y, z.
    const uint8_t* Face(float x, float y, float z) const { return At(x - 1, y - 0.4f, z - 0.4f); }
    std::vector<uint8_t> pixels;
};

std::string rgb(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}
// One channel well above the other two.
bool dominant(const uint8_t* p, int c) {
    return p[c] > p[(c + 1) % 3] + 40 && p[c] > p[(c + 2) % 3] + 40;
}
bool reddish(const uint8_t* p) {
    return dominant(p, 0);
}
bool greenish(const uint8_t* p) {
    return dominant(p, 1);
}
bool bluish(const uint8_t* p) {
    return dominant(p, 2);
}
bool orange(const uint8_t* p) { // the highlight of the picked object
    return p[0] > p[2] + 40 && p[1] > p[2] + 30;
}

class Vizo : public vktest::ShmTest {
protected:
    void SetUp() override {
        ShmTest::SetUp();
        expectClean_ = false; // the reader makes every bin it looks at
    }
    void TearDown() override {
        app.reset();
        OglBase::FinishWindows();
        for (const auto& p : files_) ::unlink(p.c_str());
        ShmTest::TearDown();
    }
    void Open(const VizoSettings& s = {}) {
        app = std::make_unique<TestApp>(s);
        app->bannerOn = false;
        ASSERT_TRUE(app->Ignite("ZET Vizo", 0));
        app->Reshape(640, 480);
    }
    std::string Config(const std::string& text) {
        const std::string path = "/tmp/" + prefix_ + std::to_string(files_.size()) + ".vizo";
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    std::unique_ptr<vktest::BackgroundProcess> Publish(int bin, const std::string& pose,
                                                       int units = 1, int rate = 200) {
        auto p = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/trakpub", "-d", "0", "-b",
                                     std::to_string(bin), "-s", "0", "-u", std::to_string(units),
                                     "-r", std::to_string(rate), "-t", "60", "-p", pose},
            std::map<std::string, std::string>{{"VK_SHM_PREFIX", prefix_}});
        EXPECT_TRUE(p->WaitForOutput("ready"));
        return p;
    }
    // Draws until done holds (at most 4 s).
    template <class Done> bool Until(Done done) {
        for (int i = 0; i < 400; ++i) {
            glutMainLoopEvent();
            app->Display();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::unique_ptr<TestApp> app;
    std::vector<std::string> files_;
};

TEST_F(Vizo, TheFileObjectsAndTheDefaultsStandOnTheGrid) {
    VizoSettings s;
    s.hasConfig = true;
    s.configPath = Config("VIZO 1\nPCKOBJ probe 0 0 6\nREFPNT mark -24 24 4\nrefpnt low 0 0 0\n"
                          "BUTTON knob 40 -40 4");
    Open(s);
    ASSERT_EQ(app->statics.Count(), 3); // grid, view frame, the reference point
    ASSERT_EQ(app->pickables.Count(), 4);
    ASSERT_EQ(app->anchored.Count(), 1);
    EXPECT_FALSE(app->statics.Get(1)->visible); // the view frame starts hidden
    EXPECT_FLOAT_EQ(app->statics.Get(2)->pose[0], -6);
    EXPECT_FLOAT_EQ(app->anchored.Get(0)->pose[1], -10);
    // the file's object comes first and is picked; its user value 0 ties the first sensor to
    // nothing
    EXPECT_EQ(app->picked, app->pickables.Get(0));
    EXPECT_EQ(app->pickables.Get(1)->user, 2);
    EXPECT_FLOAT_EQ(app->eye[0], -12);
    EXPECT_FLOAT_EQ(app->eye[2], 16);
    EXPECT_DOUBLE_EQ(app->farClip, 500);

    app->Display();
    ASSERT_FALSE(app->pixels.empty());
    EXPECT_TRUE(orange(app->At(0, 0, 1.5f))) << rgb(app->At(0, 0, 1.5f));
    EXPECT_TRUE(reddish(app->Face(0, -6, 1))) << rgb(app->Face(0, -6, 1));
    EXPECT_TRUE(greenish(app->Face(6, 0, 1))) << rgb(app->Face(6, 0, 1));
    EXPECT_TRUE(bluish(app->Face(0, 6, 1))) << rgb(app->Face(0, 6, 1));
    const uint8_t* mark = app->Face(-6, 6, 1);
    EXPECT_LT(std::abs(mark[0] - mark[2]), 40) << rgb(mark);
    EXPECT_GT(std::abs(mark[0] - 153), 20) << rgb(mark); // not the background
    // the axes of the ground grid, drawn dark
    for (const uint8_t* axis : {app->At(3, 0, 0.01f), app->At(0, 3, 0.01f)})
        EXPECT_LT(axis[0], 60) << rgb(axis);
    if (const char* shots = std::getenv("VK_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            vktest::WritePng(std::string(shots) + "/VizoClient.png", 640, 480, app->pixels));
    }

    // Ctrl-F shows the view frame; n steps through the pickable objects and off the end
    app->Keyboard(6);
    EXPECT_TRUE(app->statics.Get(1)->visible);
    for (int i = 1; i <= 3; ++i) {
        app->Keyboard('n');
        EXPECT_EQ(app->picked, app->pickables.Get(i));
    }
    app->Keyboard('n');
    EXPECT_EQ(app->picked, nullptr);
    app->Keyboard('n');
    EXPECT_EQ(app->picked, app->pickables.Get(0));
}

// A sensor attached with "a" moves the red object; a sensor of another bin mapped to the eye
// with no object selected moves the eye; without new frames nothing is drawn.
TEST_F(Vizo, PublishedPosesMoveTheObjectAndTheEye) {
    // bin 1 first: a publisher sets up every bin below its own
    auto viewer = Publish(1, "-80,0,40,0,0,0");
    auto object = Publish(0, "6,-12,4,1.5,0,0");
    Open();
    ASSERT_EQ(app->entryCount, 8);
    OglInst* red = app->FindByTag(2);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(app->picked, red);
    EXPECT_EQ(app->trakMapping[0].tag, 2);
    EXPECT_FALSE(app->TrackingActive());

    testing::internal::CaptureStdout();
    app->Keyboard('a');
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Mapped 1 tracked objects to sensors 0x0001."), std::string::npos) << out;
    EXPECT_TRUE(app->trakMapping[0].active);
    ASSERT_TRUE(Until([&] { return std::fabs(red->pose[0] - 1.5f) < 1e-5; }));
    EXPECT_FLOAT_EQ(red->pose[1], -3);
    EXPECT_FLOAT_EQ(red->pose[2], 1);
    EXPECT_FLOAT_EQ(red->pose[3], 1.5f);
    app->Display();
    EXPECT_TRUE(orange(app->Face(1.5f, -3, 1))) << rgb(app->Face(1.5f, -3, 1));
    EXPECT_FALSE(orange(app->Face(0, -6, 1))) << rgb(app->Face(0, -6, 1));

    // no object selected: key 5 ties the first sensor of bin 1 to the eye, space follows it
    app->picked = nullptr;
    app->Keyboard('5');
    EXPECT_EQ(app->trakMapping[4].tag, 1);
    app->Keyboard(' ');
    EXPECT_TRUE(app->trakMapping[4].active);
    ASSERT_TRUE(Until([&] { return std::fabs(app->eye[0] + 20) < 1e-4; })) << app->eye[0];
    EXPECT_NEAR(app->eye[1], 0, 1e-4);
    EXPECT_NEAR(app->eye[2], 10, 1e-4);
    EXPECT_FLOAT_EQ(red->pose[0], 1.5f); // still followed

    // the publishers stop: the frames run out and nothing more is drawn
    object->Stop();
    viewer->Stop();
    for (int i = 0; i < 3; ++i) app->Display();
    const int frames = app->frameCounter;
    EXPECT_EQ(app->Display(), 0);
    EXPECT_EQ(app->frameCounter, frames);
    // space on the eye again: off, and drawing goes on
    app->Keyboard(' ');
    EXPECT_FALSE(app->trakMapping[4].active);
    app->Keyboard(' ');
    EXPECT_EQ(app->Display(), 0);
}

// The scan's table: one bin publishing in inches, a full table, key 0 and space without a
// mapping. None of it needs a window.
TEST_F(Vizo, TheSensorScan) {
    auto publisher = Publish(0, "1,2,3,0,0,0", 0);
    VizoSettings s;
    s.verbose = 1;
    TestApp scan(s);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(scan.InitTracking());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n\tSensor  1: ZET(0,0,0) *trakpub(1) ACTIVE CART|EULR|QUAT INCHES  "
                       "(2.54 NS)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n\tSensor  2: ZET(0,0,1) *trakpub(1) INACTIVE"), std::string::npos);
    EXPECT_NE(out.find("Total tracking stations = 8"), std::string::npos);
    ASSERT_EQ(scan.entryCount, 8);
    EXPECT_EQ(scan.trakMapping[0].tag, 1);
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(scan.trakMapping[j].scale, 2.54f) << j;
    EXPECT_EQ(scan.trakMapping[5].bin, 1);
    EXPECT_EQ(scan.trakMapping[5].station, 1);

    // level 1 lists only the stations that publish; tags and flags survive a rescan
    scan.trakMapping[3].tag = 7;
    scan.trakMapping[3].active = true;
    testing::internal::CaptureStdout();
    scan.Keyboard('r');
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sensor  1:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sensor  2:"), std::string::npos) << out;
    EXPECT_EQ(scan.trakMapping[3].tag, 7);
    EXPECT_TRUE(scan.trakMapping[3].active);

    // space with no entry tied to the current object does nothing
    OglInst other(nullptr, nullptr, std::array<float, 4>{1, 1, 1, 1}.data(), 1.0f);
    other.user = 9;
    scan.picked = &other;
    scan.ToggleTracking();
    EXPECT_FALSE(scan.trakMapping[0].active);
    scan.picked = nullptr;

    // a table of 128 possible stations keeps 32
    VizoSettings wide;
    wide.instrumentMask = 0x3, wide.binMask = 0xFFFF, wide.stationMask = 0xFFF;
    TestApp full(wide);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(full.InitTracking());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Reached end of trakMapping allowance (32)\n\tVal: Instrum=0      \tBin=2 "
                       "     \tStation=8"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Msk: Instrum=0x3 \tBin=0xFFFF \tStation=0xFFF"), std::string::npos);
    EXPECT_EQ(full.entryCount, 32);

    // key 0 maps the tenth entry, to the eye while nothing is selected
    VizoSettings twelve = s;
    twelve.stationMask = 0xFFF;
    TestApp keys(twelve);
    keys.InitTracking();
    ASSERT_EQ(keys.entryCount, 24);
    testing::internal::CaptureStdout();
    keys.Keyboard('0');
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\nTracking of object tag(1) mapped to station 10.");
    EXPECT_EQ(keys.trakMapping[9].tag, 1);
}

// The program itself: started on a file with a sensor publishing, space follows the sensor
// with the picked object, Escape ends it with status 0.
TEST_F(Vizo, TheProgramFollowsASensorAndEndsOnEscape) {
    auto publisher = Publish(0, "40,-40,20,0,0,0");
    const std::string config = Config("VIZO 1\nREFPNT mark 0 0 0\n");
    vktest::BackgroundProcess program({vktest::BinDir() + "/VizoClient", config, "/V"},
                                      {{"VK_SHM_PREFIX", prefix_}, {"LP_NUM_THREADS", "0"}});
    ASSERT_TRUE(program.WaitForOutput("Parsing configuration file")) << program.Err();
    ASSERT_TRUE(program.WaitForOutput("then the view is the current object.")) << program.Out();
    auto xdo = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        auto r = vktest::RunProcess(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    auto key = [&](const char* k) { xdo({"key", k}); };
    xdo({"mousemove", "--sync", "320", "240"}); // the keys go to the window under the pointer
    key("space");
    // the frame prints end with a carriage return: the help key closes the lines
    const std::string followed = "OBJ:(  10.0, -10.0,   5.0;   0.0,   0.0,   0.0)";
    bool seen = false;
    for (int i = 0; i < 20 && !seen; ++i) {
        key("h");
        seen = program.WaitForOutput(followed, std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(seen) << program.Out();
    EXPECT_NE(program.Out().find("Toggled ON  tracking of object 2 on station 1."),
              std::string::npos);
    key("Escape");
    EXPECT_EQ(program.Wait(), 0) << program.Err();
}

// The processor time a process has used so far, in seconds.
double CpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // the fields after the command's closing parenthesis; utime and stime are the 12th and 13th
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// While a sensor is tracked and its frames come slowly, the program sleeps between them rather
// than spinning on its idle function.
TEST_F(Vizo, TrackingAtALowRateLeavesTheProcessorIdle) {
    auto publisher = Publish(0, "40,-40,20,0,0,0", 1, 4);
    vktest::BackgroundProcess program({vktest::BinDir() + "/VizoClient", "/V"},
                                      {{"VK_SHM_PREFIX", prefix_}, {"LP_NUM_THREADS", "0"}});
    ASSERT_TRUE(program.WaitForOutput("then the view is the current object.")) << program.Err();
    auto xdo = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        auto r = vktest::RunProcess(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    // a move to where the pointer already is never ends with --sync
    xdo({"mousemove", "0", "0"});
    xdo({"mousemove", "--sync", "320", "240"});
    xdo({"key", "space"});
    // the help ends the line the frame counts are written on
    bool toggled = false;
    for (int i = 0; i < 20 && !toggled; ++i) {
        xdo({"key", "h"});
        toggled = program.WaitForOutput("Toggled ON  tracking of object 2 on station 1.",
                                        std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(toggled) << program.Out();
    const double before = CpuSeconds(program.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = CpuSeconds(program.Pid()) - before;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // a spinning idle function takes the whole window; four frames a second take little
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of processor time in " << wall << " s";
    xdo({"key", "Escape"});
    EXPECT_EQ(program.Wait(), 0) << program.Err();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ::setenv("LP_NUM_THREADS", "0", 1);
    vktest::PrivateDisplay display;
    if (!display.Start()) return 1;
    const int result = RUN_ALL_TESTS();
    if (glutGet(GLUT_INIT_STATE)) glutExit();
    return result;
}
