// The environment pages in a real window on a virtual display, over the local engine library:
// sliders moved and boxes clicked on two pages reach the engine; the page is drawn.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace vktest;

TEST(PagesWindow, TheEnvironmentSheetDrivesTheEngine) {
    // The process id in the directory name, and in the VK_SHM_PREFIX below, keeps runs at the same
    // time from sharing files or shared memory.
    const fs::path dir = fs::path(::testing::TempDir()) / ("vkpages" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string shot = (dir / "pages.png").string();
    // The order of the script matters: the first tab's controls are used and the picture taken
    // before "select 12320 3" turns to the fourth tab, the reverb page, where 1441 is. The closing
    // "click 1" ends the modal sheet, which the sample reports as "result 1".
    const std::string script = WriteText((dir / "s").string(), "wait-for 12320 ^Propagation 20000\n"
                                                               "click 1350\n"
                                                               "select 1179 30\n"
                                                               "select 1174 50\n"
                                                               "wait 500\n"
                                                               "shot " +
                                                                   shot +
                                                                   "\n"
                                                                   "select 12320 3\n"
                                                                   "click 1441\n"
                                                                   "dump\n"
                                                                   "click 1\n");
    ProcessResult r = RunWindowed(
        {BinDir() + "/pages_sample", "--ui-script", script},
        {{"VANECOM", "ENG"}, {"VK_SHM_PREFIX", "vkpages" + std::to_string(getpid()) + "_"}});
    // The sample exits with 2 for bad options and 1 for an engine that did not start, so this
    // stops before the output is searched for values that were not printed.
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("result 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SpreadingRollOff 1.20\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AbsorptionDistance 500.0\n"), std::string::npos) << r.out;
    // Box 1441 sets one bit, 16. The newline in the text searched for ends the number, so 160
    // would not match.
    EXPECT_NE(r.out.find("ReverbInputLocMask 16\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GroundReflectionEnable 1\n"), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    std::error_code ec;
    // With an error_code a failed removal does not throw, so cleanup cannot fail the test.
    fs::remove_all(dir, ec);
}
