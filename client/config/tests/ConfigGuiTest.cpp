// The signal options dialog as real widgets: the sample rate's field and list, the combo boxes
// and edits reach the toolkit and come back on OK.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace vktest;

TEST(ConfigWindows, SignalOptionsUnderX) {
    // The process id in the name keeps test processes that run at the same time from sharing
    // files.
    const std::string base = ::testing::TempDir() + "vksignal" + std::to_string(getpid());
    const std::string shot = base + ".png";
    // One dump is taken before the changes and one after them. The click on 1 ends the dialog, so
    // the picture has to be taken before it.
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
    // From the first dump: the opening rate is text in the field, with no list entry selected. The
    // next check reads the second dump, after entry 5 was chosen.
    EXPECT_NE(r.out.find("1367 combo \"22050.0\" sel=-1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1367 combo \"48000\" sel=5"), std::string::npos) << r.out;
    // Each change reaches the result: 1367 as the rate, 1370 as the quality, 1369 as the type and
    // 1363 as the count. The channel was not touched and stays 0.
    EXPECT_NE(r.out.find("result 1 channel 0 rate 48000.0 quality 1 type 2 count 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    std::remove(shot.c_str());
}

// A refused count gives the count field the keyboard focus: keys typed then land there. A real
// click on the channel's increasing arrow steps the channel field, within the file's channels.
TEST(ConfigWindows, ARefusedCountTakesTheFocusAndTheArrowsStepTheChannel) {
    const std::string base = ::testing::TempDir() + "vksigfocus" + std::to_string(getpid());
    const std::string out = base + ".out";
    // The count is typed empty, so the first click on 1 is refused and its box answered. The two
    // dumps then tell the driver where things are, and the wait-for lines hold the script until
    // the real keys and clicks have arrived. Only then does the last click end the dialog.
    const std::string script = WriteText(base + ".script", "type 1363 \n"
                                                           "click 1\n"
                                                           "answer-box OK\n"
                                                           "dump-shown 1363\n"
                                                           "dump-shown 1371\n"
                                                           "wait-for 1363 ^42$ 30000\n"
                                                           "wait-for 1366 ^1$ 30000\n"
                                                           "dump-shown 1371\n"
                                                           "click 1\n");
    // The program runs in the background while the shell acts on its window. Once the line for
    // 1371 is in the output, set splits it into words, of which 6 to 9 are x, y, width and height.
    // The pointer goes to three quarters of the width: an arrow pair at x 100 and 40 wide is
    // clicked at 130. The closing wait hands on the program's exit code.
    const std::string driver = WriteText(
        base + ".sh", "\"$BIN/config_sample\" --ui-script " + script + " signal > " + out +
                          " &\nP=$!\n" + vktest::ShellWaitFor(out, "^shown 1371 ") +
                          "set -- $(grep '^shown 1371 ' " + out +
                          ")\n"
                          // Keys go to the window under the pointer, there to the focused field.
                          "xdotool mousemove $(($6 + $8 * 3 / 4)) $(($7 + $9 / 2)) sleep 0.3\n"
                          "xdotool type 42\n"
                          "xdotool click 1 sleep 0.2 click 1\n"
                          "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("box \"Count value not recognized\""), std::string::npos) << shown;
    const size_t field = shown.find("shown 1363 edit");
    ASSERT_NE(field, std::string::npos) << shown;
    // The search stops at the end of the line for 1363, so a focus=1 on another control's line
    // cannot pass for this one.
    EXPECT_NE(shown.substr(field, shown.find('\n', field) - field).find(" focus=1"),
              std::string::npos)
        << shown;
    // Two clicks, but the file has two channels: the arrows stop at 1.
    EXPECT_NE(shown.find("shown 1371 updown sel=-1 at "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" pos=1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("result 1 channel 1 "), std::string::npos) << shown;
    // 42 came only from the keys typed after the refusal, so the count field must have had the
    // focus.
    EXPECT_NE(shown.find(" count 42\n"), std::string::npos) << shown;
}

TEST(ConfigWindows, SettingsUnderX) {
    const std::string base = ::testing::TempDir() + "vksettings" + std::to_string(getpid());
    // The dump comes before any change, so the window and the list 1303 are checked as they open,
    // and the result line shows what OK gives back.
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

// With the owner's tips on, resting the pointer on OK shows its tip in the toolkit's tip window.
TEST(ConfigWindows, SettingsShowTheirTipsOnHover) {
    const std::string base = ::testing::TempDir() + "vksettingstip" + std::to_string(getpid());
    const std::string out = base + ".out", notes = base + ".notes";
    // Notes left by an earlier run could otherwise pass for a tip window seen in this one.
    std::remove(notes.c_str());
    // The script clicks nothing, so the window stays open until the driver's own click.
    const std::string script = WriteText(base + ".script", "dump-shown 1\n"
                                                           "dump-shown 2\n");
    // Waiting for the line of control 2, the last one dumped, makes sure the places of both
    // buttons are in the output before the pointer moves. The tip is watched for while the pointer
    // rests on 1; then it moves to 2 and clicks there, which ends the program.
    const std::string driver = WriteText(
        base + ".driver", "\"$BIN/config_sample\" --ui-pos 0,0 --ui-script " + script +
                              " settings > " + out +
                              " 2>&1 &\n"
                              "P=$!\n" +
                              vktest::ShellWaitFor(out, "^shown 2 ") + HoverShown(out, 1) +
                              WatchForTipWindow("config_sample", notes) + HoverShown(out, 2) +
                              "xdotool click 1\n"
                              "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("shown 1 button sel=-1 at "), std::string::npos) << shown;
    // The tip is checked twice: its text as the program reports it, and its window as noted while
    // the pointer rested.
    EXPECT_NE(shown.find("tip=\"Implement new settings, close window\""), std::string::npos)
        << shown;
    EXPECT_NE(ReadText(notes).find("tip window"), std::string::npos) << shown;
    EXPECT_NE(shown.find("result 2 "), std::string::npos) << shown; // Cancel, clicked
}

// The selector opens beside its owner: the owner stands at the screen's left edge, so the
// selector goes to its right, bottom edges aligned.
TEST(ConfigWindows, TheSelectorOpensBesideItsOwner) {
    const std::string base = ::testing::TempDir() + "vkselector" + std::to_string(getpid());
    const std::string out = base + ".out", geometry = base + ".geometry";
    // "Unknown" in 1340 is what updateInfo writes for an empty path, so that wait ends once the
    // selector is set up. The pause after it keeps both windows on the screen while the driver
    // measures them.
    const std::string script = WriteText(base + ".script", "click 1000\n"
                                                           "wait-for 1340 Unknown 10000\n"
                                                           "wait 2500\n"
                                                           "type 1110 Heads\\a.wav\n"
                                                           "click 1\n"
                                                           "close\n");
    // The loop looks for the visible selector up to 100 times, 0.1 seconds apart. The sleep after
    // it leaves time for the placement, which the selector posts to itself on creation. The
    // owner's geometry is written first and the selector's appended, an order the parsing below
    // depends on.
    const std::string driver = WriteText(
        base + ".driver",
        "\"$BIN/config_sample\" --ui-pos 0,0 --ui-script " + script + " selector > " + out +
            " 2>&1 &\n"
            "P=$!\n"
            "for i in $(seq 100); do S=$(xdotool search --onlyvisible --name '^Source Selector$' "
            "| head -1); [ -n \"$S\" ] && break; sleep 0.1; done\n"
            "sleep 1\n"
            "O=$(xdotool search --name '^Selector owner$' | head -1)\n"
            "xdotool getwindowgeometry --shell $O > " +
            geometry +
            "\n"
            "xdotool getwindowgeometry --shell $S >> " +
            geometry +
            "\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), g = ReadText(geometry);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // The typed path has come back through OK and the message to the owner.
    EXPECT_NE(shown.find("selected Heads\\a.wav\n"), std::string::npos) << shown;
    // Row 0 is the owner and row 1 the selector, each as x, y, width and height. The search
    // position is not reset between the rows, so the second round finds the selector's values
    // behind the owner's.
    int v[2][4] = {};
    size_t at = 0;
    for (auto& w : v)
        for (int i = 0; i < 4; ++i) {
            const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
            at = g.find(keys[i], at);
            // A key that is not found ends the test here, before its position is used.
            ASSERT_NE(at, std::string::npos) << g;
            at += std::strlen(keys[i]);
            w[i] = std::atoi(g.c_str() + at);
        }
    // With the owner at the left edge, placeBesideParent has no room on that side and takes ox +
    // ow. Two pixels of difference are allowed.
    EXPECT_NEAR(v[1][0], v[0][0] + v[0][2], 2) << g;           // beside the owner's right edge
    EXPECT_NEAR(v[1][1] + v[1][3], v[0][1] + v[0][3], 2) << g; // bottoms aligned
}
