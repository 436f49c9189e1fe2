// The layout check reads what the toolkit placed: it finds a clipped label, button and drop-down
// list, buttons over each other and a label past the window's edge, and passes the covers that are
// meant.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using namespace vktest;

TEST(UiWxLayout, ReportsClippedAndOverlappingControlsOnly) {
    const std::string base = ::testing::TempDir() + "uilayout" + std::to_string(getpid());
    const std::string script = WriteText(base + ".script", "wait-window ^Clean\n"
                                                           "dump-layout\n"
                                                           "close\n"
                                                           "wait-window ^Faulty\n"
                                                           "dump-layout\n"
                                                           "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_layout", "--ui-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_NE(r.out.find("layout of 1\nend\n"), std::string::npos) << r.out;
    const std::string faults = LayoutFaults(r.out);
    const std::string faulty[] = {
        "clipped 2 20 static \"A label much longer than its room\" at ",
        "clipped 2 23 button \"Far too long a caption\" at ",
        "clipped 2 30 combo \"\" at ",
        "overlap 2 21 button \"First\" 22 button \"Second\" by ",
        "outside 2 24 static \"Past the edge\" by ",
        "overlap 2 1 button \"OK\" page \"Page\" by ",
    };
    for (const std::string& fault : faulty)
        EXPECT_NE(faults.find(fault), std::string::npos) << fault << "\n" << faults;
    EXPECT_EQ(faults.find("clipped 2 1 button"), std::string::npos) << faults;
    // A fault named as an exception is left out.
    EXPECT_EQ(LayoutFaults(r.out, {"overlap 2 ", "clipped 2 2", "clipped 2 30 ", "outside 2 24 "}),
              "");
}

// A property sheet's pages lie on its tab control, and each page's controls are checked while
// it is the page shown.
TEST(UiWxLayout, ASheetsPagesLieOnItsTabs) {
    const std::string base = ::testing::TempDir() + "uilayoutsheet" + std::to_string(getpid());
    const std::string script = WriteText(base + ".script", "dump-layout\n"
                                                           "select 12320 1\n"
                                                           "wait 300\n"
                                                           "dump-layout\n"
                                                           "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_sample", "--ui-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_NE(r.out.find("layout of 0\nend\nlayout of 0\nend\n"), std::string::npos) << r.out;
}
