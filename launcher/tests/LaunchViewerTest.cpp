// Command 336 opens the 3-D view on the launcher's engine: one view at a time, a new one once
// the user ended the last, and the view goes with the dialog.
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
