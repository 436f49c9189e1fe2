// Command 336 opens the 3-D view on the launcher's engine: one view at a time, a new one once
// the user ended the last, and the view goes with the dialog; the launcher arranges the editor
// and the view below itself.
#include "CMixlaneDlg.h"
#include "CritSecLock.h"
#include "LedPort.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "OglApp.h"
#include "PrivateDisplay.h"
#include "SharedStateLedDisplay.h"
#include "ZorlaLaunchDlg.h"
#include "ZorlaLaunchTemplates.h"

#include <QsaVaneNone.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zorlalaunch;

TEST(LaunchViewer, OneViewAtATimeOnTheLaunchersEngine) {
    QsaVaneNone none;
    MLEngine engine{&none};
    ML2Seq seq{&engine};
    vkui::UiDriver drv;
    auto dialog = std::make_unique<CZorlaLaunchDlg>(
        &none, &seq, LaunchOptions{},
        std::make_unique<SharedStateLedDisplay>(LedPort::Open("file:/dev/null")));
    ASSERT_TRUE(dialog->Create());
    EXPECT_EQ(dialog->Viewer(), nullptr);
    ASSERT_TRUE(drv.Menu(IdmViewer));
    OglApp* first = dialog->Viewer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsRunning());
    EXPECT_EQ(first->engine, &seq);
    EXPECT_EQ(first->Title().rfind("Velkor Tarrowind v0.582 on ", 0), 0u) << first->Title();
    ASSERT_TRUE(drv.Menu(IdmViewer)); // still open: nothing new
    EXPECT_EQ(dialog->Viewer(), first);
    first->RequestStop(); // as ESC does
    for (int i = 0; i < 300 && first->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(first->IsRunning());
    ASSERT_TRUE(drv.Menu(IdmViewer));
    ASSERT_NE(dialog->Viewer(), nullptr);
    EXPECT_TRUE(dialog->Viewer()->IsRunning());
    dialog.reset(); // ends the open view with the dialog
}

// The scene editor goes directly below the launcher at its left edge, the view right of the
// editor filling the launcher's width; both follow every move of the launcher, keeping their
// sizes. The editor shows only after command 337.
TEST(LaunchViewer, TheEditorAndTheViewGoBelowTheLauncherAndFollowIt) {
    QsaVaneNone none;
    MLEngine engine{&none};
    ML2Seq seq{&engine};
    vkui::UiDriver drv;
    drv.Backend().SetGeometry(true);
    auto dialog = std::make_unique<CZorlaLaunchDlg>(
        &none, &seq, LaunchOptions{},
        std::make_unique<SharedStateLedDisplay>(LedPort::Open("file:/dev/null")));
    ASSERT_TRUE(dialog->Create());
    drv.Pump();
    vkui::ModelBackend& screen = drv.Backend();
    vkui::Dialog& editor = *dialog->SceneEditor();
    int lx, ly, lw, lh, ex, ey, ew, eh;
    ASSERT_TRUE(screen.ScreenRect(*dialog, lx, ly, lw, lh));
    ASSERT_TRUE(screen.ScreenRect(editor, ex, ey, ew, eh));
    EXPECT_EQ(lx, 0);
    EXPECT_EQ(ly, 0);
    EXPECT_EQ(ex, 0);
    EXPECT_EQ(ey, lh);
    ASSERT_GT(lw, ew);
    EXPECT_FALSE(editor.Visible());

    ASSERT_TRUE(drv.Menu(IdmViewer));
    OglApp* view = dialog->Viewer();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->winX, ew);
    EXPECT_EQ(view->winY, lh);
    EXPECT_EQ(view->width, lw - ew - 1);
    EXPECT_EQ(view->height, eh - 1);
    // The window system shows the view's window somewhere; the status tick finds it by title.
    screen.PutTopWindow(view->Title(), 5, 5);
    drv.Advance(100);
    int vx = 0, vy = 0;
    ASSERT_TRUE(screen.TopWindowAt(view->Title(), vx, vy));
    EXPECT_EQ(vx, ew);
    EXPECT_EQ(vy, lh);

    dialog->UserMoved(100, 50); // the user drags the launcher
    int w2, h2;
    ASSERT_TRUE(screen.ScreenRect(editor, ex, ey, w2, h2));
    EXPECT_EQ(ex, 100);
    EXPECT_EQ(ey, 50 + lh);
    EXPECT_EQ(w2, ew);
    EXPECT_EQ(h2, eh);
    ASSERT_TRUE(screen.TopWindowAt(view->Title(), vx, vy));
    EXPECT_EQ(vx, 100 + ew);
    EXPECT_EQ(vy, 50 + lh);

    ASSERT_TRUE(drv.Menu(IdmClient));
    EXPECT_TRUE(editor.Visible());
    dialog.reset();
}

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
