// The signal options dialog as real widgets: the sample rate's field and list, the combo boxes
// and edits reach the toolkit and come back on OK.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vktest;

TEST(ConfigWindows, SignalOptionsUnderX) {
    const std::string base = ::testing::TempDir() + "vksignal" + std::to_string(getpid());
    const std::string shot = base + ".png";
    const std::string script = WriteText(base + ".script", "dump\n"
                                                           "select 1370 1\n"
                                                           "select 1369 2\n"
                                                           "type 1363 3\n"
                                                           "select 1367 5\n"
                                                           "dump\n"
                                                           "shot " +
                                                               shot +
                                                               "\n"
                                                               "click 1\n");
    ProcessResult r = RunWindowed({BinDir() + "/config_sample", "--ui-script", script, "signal"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("1367 combo \"22050.0\" sel=-1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1367 combo \"48000\" sel=5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result 1 channel 0 rate 48000.0 quality 1 type 2 count 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    std::remove(shot.c_str());
}

TEST(ConfigWindows, SettingsUnderX) {
    const std::string base = ::testing::TempDir() + "vksettings" + std::to_string(getpid());
    const std::string script = WriteText(base + ".script", "dump\n"
                                                           "select 1303 1\n"
                                                           "click 3510\n"
                                                           "click 1468\n"
                                                           "select 1470 3\n"
                                                           "click 1\n");
    ProcessResult r = RunWindowed({BinDir() + "/config_sample", "--ui-script", script, "settings"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("window 3602 \"Pemberlin Settings\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1303 combo \"\" sel=0 items=5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result 1 angular 10/1 linear 10/2 heartbeat -4 tooltips 0\n"),
              std::string::npos)
        << r.out;
}
