#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vktest;

// Every kind of control as real widgets: a sheet's second page is created when its tab is
// chosen, scripts reach the controls of the page shown, and OK applies both pages.
TEST(UiWxBackend, SheetPagesAndEveryControlKindUnderX) {
    const std::string dir = ::testing::TempDir() + "uiwx" + std::to_string(getpid());
    const std::string shot = dir + ".png";
    const std::string script = WriteText(dir + ".script", "dump\n"
                                                          "shot " +
                                                              shot +
                                                              "\n"
                                                              "select 12320 1\n"
                                                              "type 20 hello\n"
                                                              "select 21 0\n"
                                                              "dump\n"
                                                              "key Enter\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_sample", "--ui-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = r.out;
    const size_t second = out.find("window", out.find("end\n"));
    // Before: only the first page exists.
    EXPECT_NE(out.find("page \"Views\""), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, second).find("page \"Edit\""), std::string::npos);
    EXPECT_NE(out.find("11.0 \"a.wav\" \"1024\""), std::string::npos);
    EXPECT_NE(out.find("12 progress \"\" pos=60"), std::string::npos);
    // After: the second page, shown, with what the script typed and chose.
    EXPECT_NE(out.find("page \"Edit\"", second), std::string::npos);
    EXPECT_EQ(out.find("page \"Views\"", second), std::string::npos);
    EXPECT_NE(out.find("20 edit \"hello\"", second), std::string::npos);
    EXPECT_NE(out.find("21 combo \"\" sel=0", second), std::string::npos);
    EXPECT_NE(out.find("applied hello 1\nresult 1\n"), std::string::npos) << out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
}
