// The source sheet in ZorlaLaunch on a real window under Xvfb against vkrenderd in the test's
// own network namespace: the editor's "Src Advanced" opens it beside the editor, a tab shows
// its page, and the sheet closes.
#include "GuiProgram.h"
#include "LauncherWindowTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vktest;

namespace {
class SourceSheetWindow : public LauncherWindowTest {
protected:
    SourceSheetWindow() : LauncherWindowTest("vksheetsgui") {}
};
} // namespace

TEST_F(SourceSheetWindow, SrcAdvancedOpensTheSheetAndItsPagesShow) {
    const std::string shot = (dir / "sheet.png").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "click 1169\n"
                                                               "wait-for 12320 Source.Model\n"
                                                               "select 12320 1\n"
                                                               "wait 300\n"
                                                               "dump\n"
                                                               "shot " +
                                                                   shot +
                                                                   "\n"
                                                                   "close\n"
                                                                   "close\n"
                                                                   "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"Advanced Source Features\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("page \"Source Model\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1167 check \"Directional Rad\" check=0"), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "SourceSheet.png");
}

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
