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

// Script lines that show each of a sheet's pages in turn and check its layout.
std::string eachPageLayout(int pages) {
    // Page indexes start at 0, so 8 gives "select 12320 0" to "select 12320 7". The wait between
    // select and dump-layout gives the new page time to settle before it is measured.
    std::string lines;
    for (int i = 0; i < pages; ++i)
        lines += "select 12320 " + std::to_string(i) + "\nwait 300\ndump-layout\n";
    return lines;
}
} // namespace

// Drives the program by script alone, with no real mouse or keys, and judges it by its exit code,
// its printed dump and a screenshot.
TEST_F(SourceSheetWindow, SrcAdvancedOpensTheSheetAndItsPagesShow) {
    const std::string shot = (dir / "sheet.png").string();
    // The order matters: button 1001 must read Initialize before it is clicked, and its change to
    // Audio Close shows that the engine has started, which has to come before 1169 opens the
    // sheet. The dots in the patterns stand where the captions have spaces. The plain dump and the
    // shot are both taken on page 1, before the layout lines walk through all eight pages. The
    // closing lines let the program end by itself, so there is an exit code to check.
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
                                                                   shot + "\n" + eachPageLayout(8) +
                                                                   "close\n"
                                                                   "close\n"
                                                                   "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "--ui-script", script}, Env());
    // Fatal, and first, because the output of a run that failed would make the later checks
    // meaningless.
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"Advanced Source Features\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("page \"Source Model\""), std::string::npos) << r.out;
    // This check box belongs to page 1, so finding it shows that the page's controls exist, beyond
    // the tab's caption.
    EXPECT_NE(r.out.find("1167 check \"Directional Rad\" check=0"), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "SourceSheet.png");
    // Covers all eight dump-layout results at once; an empty string means that no fault was found,
    // and otherwise the message carries the faults.
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}

// Real clicks on the notebook's forward arrow reach the sheet's last pages ("Head Link"), and
// Ctrl+PgUp and Ctrl+PgDn turn one page each way; the page chosen is read back from the toolkit.
TEST_F(SourceSheetWindow, TheForwardArrowAndCtrlPageKeysReachTheLastPage) {
    // The program writes here while it runs in the background, and the driver reads the same file
    // to learn when to act and where to click.
    const std::string out = (dir / "out").string();
    // Script and driver take turns. Each wait-sel holds the script until the driver's input has
    // turned to that page, 7, then 6, then 7 again, and the dump-shown after it prints the line
    // that the driver is waiting for. Changing the order on one side without the other leaves both
    // waiting until a limit runs out.
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "click 1169\n"
                                                               "wait-for 12320 Head.Link\n"
                                                               "wait 300\n"
                                                               "dump-shown 12320\n"
                                                               "wait-sel 12320 7 30000\n"
                                                               "dump-shown 12320\n"
                                                               "wait-sel 12320 6 30000\n"
                                                               "dump-shown 12320\n"
                                                               "wait-sel 12320 7 30000\n"
                                                               "dump-shown 12320\n"
                                                               "dump\n"
                                                               "close\n"
                                                               "close\n"
                                                               "close\n");
    auto waitFor = [&](const std::string& text) { return ShellWaitFor(out, text); };
    // Loads the fields of the row's latest printout into $1, $2 and so on. From the "shown" row,
    // $6 + $8 - 8 is a point 8 pixels inside the right end of the tab row: a left edge of 100 and
    // a width of 400 give 492. From the row of tab 0, $3 + $5 / 2 is the tab's middle height: a
    // top of 20 and a height of 24 give 32. Seven clicks there lead from page 0 to page 7.
    auto last = [&](const std::string& row) { return ShellLastRow(out, row); };
    // Head Link is the eighth page; the forward arrow lies at the end of the tab row.
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out + " &\n" +
            waitFor("^12320\\.0 ") +
            "W=$(xdotool search --onlyvisible --name '^Advanced Source Features$' | head -1)\n"
            "xdotool windowraise $W; sleep 0.3\n" +
            last("shown 12320") + "AX=$(($6 + $8 - 8)); " + last("12320.0") +
            "AY=$(($3 + $5 / 2))\n"
            "for i in $(seq 7); do xdotool mousemove $AX $AY click 1; sleep 0.15; done\n" +
            waitFor("tab sel=7 ") + "xdotool key ctrl+Prior\n" + waitFor("tab sel=6 ") +
            "xdotool key ctrl+Next\n"
            "wait\n");
    // The program and xdotool must share one display, so a single shell script runs both.
    ProcessResult r = RunOnOneDisplay(driver, {});
    // Read before the first check so that a failure can print what the program wrote.
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // Each search begins just past the previous hit, so the selections must appear in the order 0,
    // 7, 6, 7; finding them somewhere in the output would not be enough.
    size_t at = shown.find("shown 12320 tab sel=0 ");
    for (const char* sel :
         {"shown 12320 tab sel=7 ", "shown 12320 tab sel=6 ", "shown 12320 tab sel=7 "}) {
        // Checks the hit of the previous search before it is used: npos + 1 would wrap to 0 and
        // restart from the top of the output. The last search is therefore checked after the loop.
        ASSERT_NE(at, std::string::npos) << shown << r.err;
        at = shown.find(sel, at + 1);
    }
    ASSERT_NE(at, std::string::npos) << shown << r.err;
    // Starts from the last selection, so the match comes from the dump made after the keys brought
    // page 7 back.
    EXPECT_NE(shown.find("page \"Head Link\"", at), std::string::npos) << shown;
}

// Resting the pointer on a tab shows that tab's tip in the toolkit's tip window.
TEST_F(SourceSheetWindow, ATabShowsItsTip) {
    const std::string out = (dir / "out").string(), notes = (dir / "notes").string();
    // The wait for page 1 keeps the sheet open while the pointer rests on the tab. The driver's
    // final click on that same tab ends it.
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "click 1169\n"
                                                               "wait-for 12320 Head.Link\n"
                                                               "wait 300\n"
                                                               "dump-shown 12320\n"
                                                               "wait-sel 12320 1 30000\n"
                                                               "dump-shown 12320\n"
                                                               "close\n"
                                                               "close\n"
                                                               "close\n");
    // Aims at the middle of tab 1: a left edge of 60 and a width of 80 give X = 100. The pointer
    // first lands 3 pixels to the left and then moves to the middle, so the tab sees motion inside
    // itself. The click comes only after the tip watch, since it lets the script go on to close
    // the windows.
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out + " &\n" +
            vktest::ShellWaitFor(out, "^12320\\.1 ") +
            "W=$(xdotool search --onlyvisible --name '^Advanced Source Features$' | head -1)\n"
            "xdotool windowraise $W; sleep 0.3\n"
            "set -- $(grep '^12320\\.1 ' " +
            out +
            " | tail -1)\n"
            "X=$(($2 + $4 / 2)); Y=$(($3 + $5 / 2))\n"
            "xdotool mousemove $((X - 3)) $Y; sleep 0.1; xdotool mousemove $X $Y\n" +
            WatchForTipWindow("ZorlaLaunch", notes) +
            "xdotool click 1\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // The watcher's notes show that a tip window really appeared, which the program's own dump
    // cannot show.
    EXPECT_NE(ReadText(notes).find("tip window"), std::string::npos) << shown;
    const size_t chosen = shown.find("shown 12320 tab sel=1 ");
    ASSERT_NE(chosen, std::string::npos) << shown << r.err;
    // From the selection of tab 1 onward, no printed row may carry an empty tip.
    EXPECT_EQ(shown.find("tip=\"\"", chosen), std::string::npos) << shown;
}

int main(int argc, char** argv) {
    // Comes before any test starts the server or the program, so that they run inside the private
    // network; without it nothing is run and the exit code is 1.
    if (!EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
