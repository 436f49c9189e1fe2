// The framework in a real window: the drawn frame, picking, dragging, turning, anchored
// instances and edge scrolling.
#include "OglBase.h"

#include "PrivateDisplay.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Mesa draws on the calling thread
const bool kOneRenderThread = ::setenv("LP_NUM_THREADS", "0", 1) == 0;

class View : public OglBase {
public:
    void DrawOverlay() override {
        OglBase::DrawOverlay();
        pixels.assign(size_t(width) * size_t(height) * 3, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    bool Hook31(int user) override {
        hooked = user;
        return true;
    }
    // The colour at window x, y counted from the top, as GLUT gives pointer positions.
    const uint8_t* At(int x, int y) const {
        return &pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
    }
    // Where a world point shows in the window, y from the top.
    void Project(float x, float y, float z, int& wx, int& wy) const {
        double px, py, pz;
        gluProject(x, y, z, modelview, projection, viewport, &px, &py, &pz);
        wx = int(std::lround(px)), wy = height - int(std::lround(py));
    }
    std::vector<uint8_t> pixels;
    int hooked = -1;
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<View>();
        view->bannerOn = false;
        ASSERT_TRUE(view->Ignite("Frame", 0));
        view->CreateMenus();
        view->Reshape(640, 480);
    }
    void TearDown() override {
        view->Exit();
        view.reset();
        OglBase::FinishWindows();
    }
    OglInst* Add(OglModelId model, float x, float y, float z, float scale, const float colour[4]) {
        const float pose[6] = {x, y, z, 0, 0, 0};
        auto* inst = new OglInst(view->models[model], pose, colour, scale);
        view->pickables.Append(inst);
        return inst;
    }
    std::unique_ptr<View> view;
};

const float kRed[4] = {1, 0, 0, 1}, kBlue[4] = {0, 0, 1, 1};

} // namespace

TEST_F(Framework, AFrameShowsTheObjectWhereItStands) {
    EXPECT_EQ(view->Title().rfind("Frame on ", 0), 0u) << view->Title();
    Add(kHandle, 0, 0, 1.5f, 0.5f, kRed); // at the centre the camera looks at
    view->Display();
    ASSERT_FALSE(view->pixels.empty());
    const uint8_t* mid = view->At(320, 240);
    EXPECT_GT(mid[0], 2 * mid[1]) << int(mid[0]) << "," << int(mid[1]) << "," << int(mid[2]);
    EXPECT_GT(mid[0], 2 * mid[2]);
    const uint8_t* corner = view->At(5, 5);
    EXPECT_NEAR(corner[0], 153, 2); // the background grey
    EXPECT_EQ(corner[0], corner[2]);
    // moved to the right of the view, the object leaves the middle
    int x, y;
    view->Project(0, 0, 1.5f, x, y);
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
}

TEST_F(Framework, PickingAndDragging) {
    OglInst* box = Add(kHandle, 0, 0, 1.5f, 0.3f, kRed);
    OglInst* other = Add(kHandle, 3, 3, 1.5f, 0.3f, kBlue);
    view->Display();
    int x, y;
    view->Project(3, 3, 1.5f, x, y);
    EXPECT_EQ(view->Pick(x, y, false), other->name);
    EXPECT_EQ(view->picked, other);
    EXPECT_EQ(view->Pick(320, 240, false), box->name);
    EXPECT_EQ(view->picked, box);
    view->ReleaseButton(0);
    EXPECT_EQ(view->picked, box); // stays picked after the release
    view->Display();
    EXPECT_GT(view->At(320, 240)[1], 60); // drawn in the highlight colour

    // a drag on the horizontal plane moves x and y and keeps z
    view->Pick(320, 240, false);
    int tx, ty;
    view->Project(1, -1, 1.5f, tx, ty);
    view->Motion(tx, ty);
    view->Display();
    EXPECT_NEAR(box->pose[0], 1, 0.02);
    EXPECT_NEAR(box->pose[1], -1, 0.02);
    EXPECT_FLOAT_EQ(box->pose[2], 1.5f);
    view->ReleaseButton(0);
    // vertical: only z
    view->Display();
    view->Project(1, -1, 1.5f, x, y);
    view->Pick(x, y, true);
    view->Motion(x, y - 40);
    view->Display();
    EXPECT_GT(box->pose[2], 1.6f);
    EXPECT_NEAR(box->pose[0], 1, 0.02);
    EXPECT_NEAR(box->pose[1], -1, 0.02);
    view->ReleaseButton(1);

    // empty space: nothing picked
    EXPECT_EQ(view->Pick(320, 60, false), 0);
    EXPECT_EQ(view->picked, nullptr);
}

TEST_F(Framework, AFarGrabTurnsAboutZ) {
    OglInst* box = Add(kHandle, 0, 0, 1.5f, 1.0f, kRed);
    box->pose[5] = 0.3f;
    view->SetViewpoint(-0.1f, 0, 14); // from above
    view->Display();
    int x, y;
    view->Project(0.95f, 0, 1.5f, x, y); // near the edge: farther than half the scale vector
    ASSERT_EQ(view->Pick(x, y, false), box->name);
    EXPECT_TRUE(view->rotateDrag);
    EXPECT_EQ(box->pose[5], 0); // roll reset at the press
    int tx, ty;
    view->Project(0, 0.95f, 1.5f, tx, ty); // a quarter turn counter-clockwise
    view->Motion(tx, ty);
    view->Display();
    EXPECT_NEAR(box->pose[3], M_PI / 2, 0.05);
    EXPECT_FLOAT_EQ(box->pose[0], 0);
    view->ReleaseButton(0);
    // a box that may not turn moves instead
    box->freedom = 7;
    view->Pick(tx, ty, false);
    EXPECT_FALSE(view->rotateDrag);
}

TEST_F(Framework, AnchoredInstancesCallTheirHookAndKeepThePick) {
    OglInst* box = Add(kHandle, 0, 0, 1.5f, 0.3f, kRed);
    auto* button = new OglInst(view->models[kButton], nullptr, kBlue, 0.3f, kInstAnchored);
    button->anchor[0] = 100, button->anchor[1] = 380, button->anchor[2] = 0.99f;
    button->user = 42;
    view->anchored.Append(button);
    view->Display();
    ASSERT_EQ(view->Pick(320, 240, false), box->name);
    view->ReleaseButton(0);
    EXPECT_EQ(view->Pick(100, 480 - 380, false), box->name);
    EXPECT_EQ(view->hooked, 42);
    EXPECT_EQ(view->picked, box);
}

// The nearer of two instances on one ray wins.
TEST_F(Framework, TheNearerOfTwoIsPicked) {
    const float* e = view->eye;
    const float towards[3] = {-e[0] * 0.5f, -e[1] * 0.5f, 1.5f - e[2] * 0.5f};
    OglInst* far = Add(kHandle, 0, 0, 1.5f, 0.3f, kRed);
    OglInst* near = Add(kHandle, e[0] + (0 - e[0]) * 0.5f, e[1] + (0 - e[1]) * 0.5f,
                        e[2] + (1.5f - e[2]) * 0.5f, 0.1f, kBlue);
    (void)towards;
    view->Display();
    EXPECT_EQ(view->Pick(320, 240, false), near->name);
    near->pickable = false; // drawn with name -1
    EXPECT_EQ(view->Pick(320, 240, false), far->name);
}

// The nearer of two instances on one ray covers the farther one, also when the farther one is
// drawn after it: the window has a depth buffer and depth testing is on.
TEST_F(Framework, TheNearerCoversTheFartherDrawnAfterIt) {
    const float* e = view->eye;
    Add(kHandle, e[0] * 0.5f, e[1] * 0.5f, e[2] + (1.5f - e[2]) * 0.5f, 0.1f, kRed);
    Add(kHandle, 0, 0, 1.5f, 0.6f, kBlue); // larger, and drawn last
    view->Display();
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    ASSERT_FALSE(view->pixels.empty());
    const uint8_t* mid = view->At(320, 240);
    EXPECT_GT(mid[0], 2 * mid[2]) << int(mid[0]) << "," << int(mid[1]) << "," << int(mid[2]);
    // Beside the near one the far one shows.
    const uint8_t* side = view->At(320, 240 - 40);
    EXPECT_GT(side[2], 2 * side[0]) << int(side[0]) << "," << int(side[1]) << "," << int(side[2]);
}

TEST_F(Framework, EdgeScrolling) {
    view->Display();
    view->Pick(0, 240, false);
    EXPECT_TRUE(view->edgeMoving);
    EXPECT_DOUBLE_EQ(view->deltas[1], -1); // the full step at the edge
    view->ReleaseButton(0);
    view->Display();
    view->Pick(view->edgeMargin, 240, false);
    EXPECT_FALSE(view->edgeMoving);
    view->ReleaseButton(0);
    view->Pick(320, 240 + 230, false); // 10 pixels from the bottom: half a step out
    EXPECT_DOUBLE_EQ(view->deltas[0], 0.5);
    const float before = view->eye[0];
    view->Display();
    EXPECT_NE(view->eye[0], before);
    view->ReleaseButton(0);
}

TEST_F(Framework, KeysAndMenus) {
    EXPECT_TRUE(view->Keyboard('Z'));
    EXPECT_EQ(view->deltas[2], 1);
    EXPECT_TRUE(view->Keyboard('z'));
    EXPECT_EQ(view->deltas[2], 0);
    view->Display();
    EXPECT_TRUE(view->Keyboard('f'));
    EXPECT_EQ(view->viewType, kFixedFrame);
    view->Display(); // the frustum of the fixed frame
    EXPECT_FALSE(view->projectionDirty);
    view->UpdateView();
    EXPECT_TRUE(view->projectionDirty);
    EXPECT_TRUE(view->MenuSelect(7));
    EXPECT_EQ(view->viewType, kLookAtCenter);
    EXPECT_TRUE(view->MenuSelect(5));
    EXPECT_EQ(view->moveType, kMoveCylindrical);
    EXPECT_FALSE(view->MenuSelect(10));
    EXPECT_FALSE(view->Keyboard('?'));
    EXPECT_FALSE(view->Help(1));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(view->Help(0));
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_LT(help.find("Print DETAILED help"), help.find("Plan (Z-Axis) view."));
    EXPECT_NE(help.find("<Left>/<Right>=left/right."), std::string::npos);
    EXPECT_EQ(help.find("Toggle Timing."), std::string::npos);
    EXPECT_TRUE(view->MenuSelect(8));
    EXPECT_TRUE(view->bannerOn);
    EXPECT_TRUE(view->SpecialKey(GLUT_KEY_HOME, 0, 0));
    EXPECT_FLOAT_EQ(view->eye[0], -6);
    glutSetMenu(view->mainMenu);
    EXPECT_EQ(glutGet(GLUT_MENU_NUM_ITEMS), 2);
}

// A long title is cut, and a second view can be made after the first one ended.
TEST(FrameworkLife, LongTitlesAndASecondWindow) {
    for (int round = 0; round < 2; ++round) {
        OglBase b;
        ASSERT_TRUE(b.Ignite(std::string(300, 'T').c_str(), 0));
        EXPECT_EQ(b.Title().size(), 255u);
        b.Display();
        b.Exit();
        EXPECT_FALSE(b.WindowExists());
        EXPECT_EQ(b.Run(), 0);
        OglBase::FinishWindows();
    }
}

// The windows open on an X server of this process's own.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    vktest::PrivateDisplay display;
    if (!display.Start()) return 1;
    const int result = RUN_ALL_TESTS();
    if (glutGet(GLUT_INIT_STATE)) glutExit(); // before the server goes
    return result;
}
