// The controls in a real window: a real click on the icon toggle checks it and notifies the
// window once; the picture is taken with the toggle checked.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace vktest;

TEST(ControlsWindow, ARealClickTogglesTheIconButton) {
    // The process id in the name keeps runs at the same time out of each other's directory.
    const fs::path dir = fs::path(::testing::TempDir()) / ("vkcontrols" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "out").string(), shot = (dir / "controls.png").string();
    // The script holds until control 1006 reads "on", which the sample writes in its click
    // handler, so dump and picture show the state after the click. The last click closes the
    // dialog and lets the driver's wait return.
    const std::string script = WriteText((dir / "s").string(), "wait-for 1006 ^on$ 20000\n"
                                                               "dump\n"
                                                               "shot " +
                                                                   shot +
                                                                   "\n"
                                                                   "click 1\n");
    // The toggle stands at 10..50 of the dialog's 160 units across and 10..50 of its 90 down.
    const std::string driver = WriteText(
        (dir / "driver").string(),
        "\"$BIN/controls_sample\" --ui-pos 0,0 --ui-script " + script + " > " + out +
            " 2>&1 &\n"
            "P=$!\n"
            "for i in $(seq 300); do W=$(xdotool search --onlyvisible --name '^Controls sample$' "
            "| head -1); [ -n \"$W\" ] && break; sleep 0.1; done\n"
            "sleep 1\n"
            "eval $(xdotool getwindowgeometry --shell $W)\n"
            "xdotool mousemove --window $W $((WIDTH * 30 / 160)) $((HEIGHT * 30 / 90)) click 1\n"
            "wait $P\n");
    // The driver ends with wait, so its status is the sample's own exit code.
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("clicked 1001 check=1\n"), std::string::npos) << shown;
    // The search starts behind the first "check=1", so a hit would be a second command.
    EXPECT_EQ(shown.find("clicked 1001", shown.find("check=1") + 1), std::string::npos)
        << "one command per click\n"
        << shown;
    // The slider starts at 1 with two decimals. Its upper label reads 100, the number of steps,
    // not the value 10 at that end.
    EXPECT_NE(shown.find("1003 static \"1.00\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("1005 static \"100\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("result 1"), std::string::npos) << shown;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    // With an error code, a failed removal is not thrown and cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}
