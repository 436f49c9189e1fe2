// Sonavex in a real window: the scene file's objects and paths on screen, picking and dragging,
// edge scrolling, the keys and the menu.
#include "PngFile.h"
#include "ProcessRunner.h"
#include "SonavexApp.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const bool kOneRenderThread = ::setenv("LP_NUM_THREADS", "0", 1) == 0;

class Window : public SonavexApp {
public:
    using SonavexApp::SonavexApp;
    void DrawOverlay() override {
        SonavexApp::DrawOverlay();
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    void EndProcess(int status) override { ended = status; }
    // Where a world point shows, y from the top as GLUT gives pointer positions.
    void Project(const float p[3], int& x, int& y) const {
        double wx, wy, wz;
        gluProject(p[0], p[1], p[2], modelview, projection, viewport, &wx, &wy, &wz);
        x = int(std::lround(wx)), y = height - int(std::lround(wy));
    }
    const uint8_t* At(int x, int y) const {
        return &pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
    }
    // Whether a pixel within r of (x, y) has colour channel c above both others by margin.
    bool Near(int x, int y, int r, int c, int margin) const {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (x + dx < 0 || x + dx >= width || y + dy < 0 || y + dy >= height) continue;
                const uint8_t* p = At(x + dx, y + dy);
                if (p[c] > p[(c + 1) % 3] + margin && p[c] > p[(c + 2) % 3] + margin) return true;
            }
        return false;
    }
    // A frame now, as the 50 ms timer would draw it.
    void Frame() {
        redrawPending = true;
        UpdateStep();
    }
    std::vector<uint8_t> pixels;
    int ended = -1;
};

const char* const kScene = "ASv1 test scene\n"
                           "LISTENER 0 Head LOC=(0,-3,1.5,90)\n"
                           "SOUNDSRC 0 CircuitA LOC=(0,3,1.5)\n"
                           "SHAPE 0 square PTS=(1,1,-1,1,-1,-1,1,-1)\n"
                           "SURFACE 0 Mirror LOC=(4,0,1.5,180) PTC=(0,0,0,1)\n";

class SonavexWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        char name[] = "/tmp/sonavex-scene-XXXXXX";
        ::close(mkstemp(name));
        path = name;
        std::ofstream(path) << kScene;
    }
    void TearDown() override {
        if (app) {
            app->Exit();
            app.reset();
            OglBase::FinishWindows();
        }
        if (!path.empty()) std::remove(path.c_str());
    }
    void Open(const char* scene, const SonavexOptions& o = {}) {
        testing::internal::CaptureStdout();
        app = std::make_unique<Window>(scene, o);
        ASSERT_TRUE(app->Ignite("Velkor Obscuration", 0));
        printed = testing::internal::GetCapturedStdout();
        app->bannerOn = false;
        app->Reshape(640, 480);
        app->Frame();
    }
    OglQSAInst* Instance(const char* name) {
        for (int i = 0; i < app->pickables.Count(); ++i)
            if (auto* p = dynamic_cast<OglQSAInst*>(app->pickables.Get(i));
                p && p->object->name == name)
                return p;
        return nullptr;
    }
    std::string path, printed;
    std::unique_ptr<Window> app;
};

} // namespace

TEST_F(SonavexWindow, ShowsTheSceneFileWithItsPaths) {
    Open(path.c_str());
    EXPECT_EQ(app->Title().rfind("Velkor Obscuration v1.501 on ", 0), 0u) << app->Title();
    EXPECT_NE(printed.find("connected 2 audio paths for 4 explicits and 1 implicits."),
              std::string::npos)
        << printed;
    ASSERT_FALSE(app->pixels.empty());
    int x, y;
    const float source[3] = {0, 3, 1.5f}, head[3] = {0, -3, 1.5f}, mid[3] = {0, 0, 1.5f};
    app->Project(source, x, y);
    EXPECT_TRUE(app->Near(x, y, 6, 2, 60)); // the blue circuit source
    const uint8_t* grey = app->At(x + 40, y - 40);
    EXPECT_FALSE(grey[2] > grey[0] + 60);
    app->Project(head, x, y);
    const uint8_t* h = app->At(x, y);
    EXPECT_GT(h[0], h[2] + 20) << int(h[0]) << "," << int(h[1]) << "," << int(h[2]); // warm
    const float wall[3] = {4, 0, 1.5f};
    app->Project(wall, x, y);
    EXPECT_TRUE(app->Near(x, y, 2, 2, 60)); // the blue mirror
    int mx, my;
    app->Project(mid, mx, my);
    const uint8_t* line = app->At(mx, my);
    EXPECT_GT(line[0], line[1] + 60) << int(line[0]) << "," << int(line[1]); // the red direct line
    // the reflection point on the mirror lies on its obstacle patch: the marker shows
    ASSERT_EQ(app->implicitCount, 1);
    EXPECT_TRUE(app->statics.Get(1)->visible);

    if (const char* shots = std::getenv("VK_SCREENSHOT_DIR")) {
        EXPECT_TRUE(vktest::WritePng(std::string(shots) + "/Sonavex.png", 640, 480, app->pixels));
    }

    // P hides the paths
    app->Keyboard('p');
    app->Frame();
    line = app->At(mx, my);
    EXPECT_LT(int(line[0]) - int(line[1]), 20) << int(line[0]) << "," << int(line[1]);
}

TEST_F(SonavexWindow, DefaultSceneWhenTheFileIsNoScene) {
    SonavexOptions o;
    o.virtualSources = 0;
    Open("/V", o); // the scene named after an option is never the first argument
    EXPECT_NE(printed.find("Building default environment"), std::string::npos);
    EXPECT_EQ(app->explicitCount, 5);
    EXPECT_EQ(app->implicitCount, 1);
    EXPECT_EQ(app->lines.size(), 1u); // no reflection line at virtual-source level 0
    EXPECT_NEAR(app->eye[0], -8.4, 1e-4);
    EXPECT_NEAR(app->eye[2], 11.2, 1e-4);
}

TEST_F(SonavexWindow, PickAndDrag) {
    Open(path.c_str());
    OglQSAInst* src = Instance("CircuitA");
    ASSERT_NE(src, nullptr);
    int x, y;
    app->Project(src->pose, x, y);
    testing::internal::CaptureStdout();
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
    EXPECT_EQ(app->picked, src);
    EXPECT_FALSE(app->rotateDrag);
    const float target[3] = {1, 2, 1.5f};
    int tx, ty;
    app->Project(target, tx, ty);
    app->Motion(tx, ty);
    app->Frame();
    EXPECT_NEAR(src->pose[0], 1, 0.05);
    EXPECT_NEAR(src->pose[1], 2, 0.05);
    EXPECT_FLOAT_EQ(src->pose[2], 1.5f);
    // the image in the mirror at x = 4 follows on the same step
    const imagesrc* image = app->Surface(0)->images[0];
    EXPECT_NEAR(image->pose[0], 8 - src->pose[0], 1e-4);
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_UP, tx, ty);
    EXPECT_FALSE(app->dragging);

    // the same instance again: reported, kept, and a new drag starts
    app->Frame();
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, tx, ty);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" DESELECTED"), std::string::npos);
    EXPECT_EQ(app->picked, src);
    EXPECT_EQ(app->pickedName, 0);
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_UP, tx, ty);

    // the middle button moves it up only
    app->Frame();
    app->Project(src->pose, x, y);
    app->Mouse(GLUT_MIDDLE_BUTTON, GLUT_DOWN, x, y);
    app->Motion(x, y - 40);
    app->Frame();
    EXPECT_GT(src->pose[2], 1.7f);
    EXPECT_NEAR(src->pose[0], 1, 0.05);
    app->Mouse(GLUT_MIDDLE_BUTTON, GLUT_UP, x, y - 40);
}

TEST_F(SonavexWindow, EdgeScrollKeysAndMenu) {
    Open(path.c_str());
    const float before = app->eye[0] * app->eye[0] + app->eye[1] * app->eye[1];
    const float azimuth = std::atan2(app->eye[1], app->eye[0]);
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 240); // empty space by the left edge
    EXPECT_TRUE(app->edgeMoving);
    app->Frame();
    const float first = std::atan2(app->eye[1], app->eye[0]);
    EXPECT_NE(first, azimuth);
    app->Frame();
    EXPECT_NE(std::atan2(app->eye[1], app->eye[0]), first); // every step while held
    EXPECT_NEAR(app->eye[0] * app->eye[0] + app->eye[1] * app->eye[1], before, 0.01);
    app->Mouse(GLUT_LEFT_BUTTON, GLUT_UP, 10, 240);
    const float held = std::atan2(app->eye[1], app->eye[0]);
    app->Frame();
    EXPECT_EQ(std::atan2(app->eye[1], app->eye[0]), held);

    app->MenuSelect(1); // plan view
    EXPECT_FLOAT_EQ(app->eye[2], 20);
    app->MenuSelect(0);
    EXPECT_FLOAT_EQ(app->eye[0], -6);
    EXPECT_FLOAT_EQ(app->eye[1], -10);
    app->Keyboard('v'); // no tracking station: the view type stays
    EXPECT_EQ(app->viewType, kLookAtCenter);
    app->Keyboard('x');
    EXPECT_EQ(app->moveType, kMoveCartesian);
    const bool texture = app->textureOn;
    app->Keyboard('t');
    EXPECT_NE(app->textureOn, texture);
    testing::internal::CaptureStdout();
    app->MenuSelect(13);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nGot ITEM 13");
    app->Keyboard(27);
    EXPECT_EQ(app->ended, 0);
    EXPECT_FALSE(app->WindowExists());
}

// The framework's keys and help with Sonavex's differences: its presets stand 20 units away,
// and its help lists the timing toggle but not the view keys.
TEST_F(SonavexWindow, ViewKeysAndHelp) {
    Open(path.c_str());
    EXPECT_TRUE(app->SpecialKey(GLUT_KEY_F2, 0, 0)); // plan view
    EXPECT_FLOAT_EQ(app->eye[2], 20);
    EXPECT_TRUE(app->SpecialKey(GLUT_KEY_HOME, 0, 0));
    EXPECT_FLOAT_EQ(app->eye[1], -10);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(app->Keyboard('h'));
    const std::string help = testing::internal::GetCapturedStdout();
    const size_t window = help.find("Toggle Window size."), timing = help.find("Toggle Timing.");
    ASSERT_NE(timing, std::string::npos);
    EXPECT_LT(window, timing);
    EXPECT_LT(timing, help.find("Print this keymapping"));
    EXPECT_EQ(help.find("<F2>"), std::string::npos);
}

TEST_F(SonavexWindow, AnEdgeGrabTurnsTheSurface) {
    Open(path.c_str());
    OglQSAInst* mirror = Instance("Mirror");
    ASSERT_NE(mirror, nullptr);
    // 0.9 from the centre of a 2 x 2 mirror: farther than half its scale vector
    const float edge[3] = {4, 0.9f, 1.5f}, turned[3] = {3.1f, 0, 1.5f};
    int x, y, tx, ty;
    app->Project(edge, x, y);
    app->Project(turned, tx, ty);
    app->Pick(x, y, false);
    ASSERT_EQ(app->picked, mirror);
    EXPECT_TRUE(app->rotateDrag);
    app->Motion(tx, ty); // a quarter turn counter-clockwise
    app->Frame();
    EXPECT_NEAR(std::remainder(mirror->pose[3], 2 * M_PI), -M_PI / 2, 0.05);
    EXPECT_FLOAT_EQ(mirror->pose[0], 4); // turned, not moved
    // the step took the new normal into the surface frame
    EXPECT_NEAR(app->Surface(0)->frame[2][1], -1, 0.01);
    app->ReleaseButton(0);
}

TEST(SonavexProgram, BadOptionAndNoDisplay) {
    const std::string program = vktest::BinDir() + "/Sonavex";
    const vktest::ProcessResult bad = vktest::RunProcess({program, "scene.asv", "/T"});
    EXPECT_EQ(bad.exitCode, 255);
    EXPECT_NE(bad.out.find("[CFGfile] [/S/T/V|/X|/Z]\n\t/S[#]\tShow virtual sources level<-1>"),
              std::string::npos)
        << bad.out;
    // no window: the program ends at once instead of entering the main loop
    const vktest::ProcessResult none = vktest::RunProcess({program}, {{"-DISPLAY", ""}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.out.find("no display"), std::string::npos) << none.out;
}
