// The scene editor in ZorlaLaunch as its user meets it, on a real window under Xvfb against
// vkrenderd in the test's own network namespace: the launcher's command shows the editor, its
// Initialize starts the engine on the server, and a gain change reaches the server.
#include "GuiProgram.h"
#include "LauncherWindowTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vktest;

namespace {
class SceneEditorWindow : public LauncherWindowTest {
protected:
    SceneEditorWindow() : LauncherWindowTest("vkeditorgui") {}
};
} // namespace

TEST_F(SceneEditorWindow, TheLaunchersCommandShowsItAndAnEditReachesTheServer) {
    const std::string shot = (dir / "editor.png").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "select 1088 36\n"
                                                               "wait 300\n"
                                                               "dump\n"
                                                               "dump-layout\n"
                                                               "shot " +
                                                                   shot +
                                                                   "\n"
                                                                   "close\n"
                                                                   "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("window 102 \"Pemberlin v0.940\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1001 button \"Audio Close\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1107.0 \"1:\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1088 trackbar \"\" pos=36 range=0..130\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1095 static \"-6.0\"\n"), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "SceneEditor.png");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
    const std::string j = Journal();
    EXPECT_NE(j.find("\"op\":\"init\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"op\":\"amplfy_source\",\"id\":10,\"source\":0,\"gain\":-6"),
              std::string::npos)
        << j;
}

// Real clicks, keys and the wheel (xdotool) on the spin fields: a value typed into source X and
// a wheel notch on its pitch reach the engine and the server.
TEST_F(SceneEditorWindow, TypingAndTheWheelChangeTheSpinFields) {
    const std::string out = (dir / "out").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "dump\n"
                                                               "wait-for 1006 ^25\\.00$ 20000\n"
                                                               "wait-for 1010 ^3\\.00 20000\n"
                                                               "dump\n"
                                                               "close\n"
                                                               "close\n");
    // Without a window manager the window has no frame: its client area starts at its place.
    // Source X's text is near (20, 108) and pitch's near (212, 108) in dialog units.
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out +
            " &\n"
            "for i in $(seq 300); do [ $(grep -c '^window 102' " +
            out +
            ") -ge 1 ] && break; sleep 0.1; done\n"
            "eval $(xdotool search --onlyvisible --name '^Pemberlin v0.940$' getwindowgeometry "
            "--shell)\n"
            "xdotool mousemove $((X + WIDTH * 20 / 248)) $((Y + HEIGHT * 108 / 394)) click 1\n"
            "sleep 0.3; xdotool type 25; xdotool key Return; sleep 0.3\n"
            "xdotool mousemove $((X + WIDTH * 212 / 248)) $((Y + HEIGHT * 108 / 394)) click 4\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    const size_t last = shown.rfind("window 102");
    ASSERT_NE(last, std::string::npos) << shown;
    EXPECT_NE(shown.find("1006 custom \"25.00\"", last), std::string::npos) << shown;
    // One notch of the default three lines: three steps of one degree.
    EXPECT_NE(shown.find("1010 custom \"3.00\xC2\xB0\"", last), std::string::npos) << shown;
    const std::string j = Journal();
    EXPECT_NE(j.find("\"op\":\"locate_source\",\"id\":9,\"source\":0,\"pose\":[25,"),
              std::string::npos)
        << j;
}

// With 24 sources the source tabs scroll: the notebook's forward arrow (real clicks) reaches
// source 24, Ctrl+PgUp and Ctrl+PgDn turn one tab each way, and a right click on a tab renames
// that source. The tab chosen is read back from the toolkit.
TEST_F(SceneEditorWindow, TwentyFourSourceTabsScrollTurnAndRename) {
    const std::string out = (dir / "out").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "wait-for 1025 ^24$ 30000\n"
                                                               "click 1001\n"
                                                               "wait-for 1001 ^Audio.Close$\n"
                                                               "wait 300\n"
                                                               "dump-shown 1107\n"
                                                               "wait-sel 1107 23 30000\n"
                                                               "dump-shown 1107\n"
                                                               "wait-sel 1107 22 30000\n"
                                                               "dump-shown 1107\n"
                                                               "wait-sel 1107 23 30000\n"
                                                               "dump-shown 1107\n"
                                                               "wait-window ^Rename Source$\n"
                                                               "type 1007 Last\n"
                                                               "key Enter\n"
                                                               "wait-for 1107 ^24:.*Last 30000\n"
                                                               "dump\n"
                                                               "close\n"
                                                               "close\n");
    auto waitFor = [&](const std::string& text) { return ShellWaitFor(out, text); };
    auto last = [&](const std::string& row) { return ShellLastRow(out, row); };
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out +
            " &\n"
            "for i in $(seq 300); do W=$(xdotool search --onlyvisible --name '^Pemberlin v0.940$' "
            "| head -1); [ -n \"$W\" ] && break; sleep 0.1; done\n"
            // The launcher's bar lies over the editor's top: the editor is raised first.
            "sleep 1; xdotool windowraise $W; sleep 0.3\n"
            "eval $(xdotool getwindowgeometry --shell $W)\n"
            "xdotool mousemove $((X + WIDTH * 25 / 248)) $((Y + HEIGHT * 19 / 394)) click 1\n"
            "sleep 0.3; xdotool type 24; xdotool key Return\n" +
            waitFor("^1107\\.0 ") + last("shown 1107") +
            // The forward arrow at the right end of the tab row.
            "AX=$(($6 + $8 - 8)); " + last("1107.0") + "AY=$(($3 + $5 / 2))\n" +
            "for i in $(seq 23); do xdotool mousemove $AX $AY click 1; sleep 0.15; done\n" +
            waitFor("tab sel=23 ") + "xdotool key ctrl+Prior\n" + waitFor("tab sel=22 ") +
            "xdotool key ctrl+Next\n" + waitFor("tab sel=23 .*") + "sleep 0.3\n" + last("1107.23") +
            "xdotool mousemove $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 3\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    size_t at = shown.find("shown 1107 tab sel=0 ");
    for (const char* sel :
         {"shown 1107 tab sel=23 ", "shown 1107 tab sel=22 ", "shown 1107 tab sel=23 "}) {
        ASSERT_NE(at, std::string::npos) << shown;
        at = shown.find(sel, at + 1);
    }
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_NE(shown.find("1107.23 \"24: Last\"", at), std::string::npos) << shown << r.err;
}

// Resting the pointer on a control shows its tip in the toolkit's tip window (found on the X
// server by its window type); with the tips switched off in the settings, none shows.
TEST_F(SceneEditorWindow, TipsShowOnHoverUnlessSwitchedOff) {
    const std::string out = (dir / "out").string(), notes = (dir / "notes").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "dump-shown 1227\n"
                                                               "dump-shown 1245\n"
                                                               "wait-window ^Pemberlin Settings$\n"
                                                               "click 3510\n"
                                                               "click 1\n"
                                                               "wait-window ^Pemberlin v\n"
                                                               "dump-shown 1245\n"
                                                               "wait-window ^Pemberlin Settings$\n"
                                                               "click 2\n"
                                                               "wait-window ^Pemberlin v\n"
                                                               "close\n"
                                                               "close\n");
    auto middle = [&](const std::string& id) {
        return "set -- $(grep '^shown " + id + " ' " + out +
               " | tail -1)\nxdotool mousemove $(($6 + $8 / 2)) $(($7 + $9 / 2))\n";
    };
    // The tip window is mapped by the program and marked a tool tip; it is looked for a while.
    const std::string tipShown = WatchForTipWindow("ZorlaLaunch", notes);
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out + " &\n" +
            vktest::ShellWaitFor(out, "^shown 1245 ") +
            "W=$(xdotool search --onlyvisible --name '^Pemberlin v0.940$' | head -1)\n"
            "xdotool windowraise $W; sleep 0.3\n" +
            middle("1245") + "echo tips on >> " + notes + "\n" + tipShown + middle("1227") +
            "xdotool click 1\n"
            "for i in $(seq 300); do [ $(grep -c '^shown 1245 ' " +
            out + ") -ge 2 ] && break; sleep 0.1; done\n" + middle("1245") + "echo tips off >> " +
            notes + "\n" + tipShown + middle("1227") +
            "xdotool click 1\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("tip=\"Hold all audio processing\""), std::string::npos) << shown;
    const std::string seen = ReadText(notes);
    const size_t on = seen.find("tips on\n"), off = seen.find("tips off\n");
    ASSERT_TRUE(on < off && off != std::string::npos) << seen << r.err;
    EXPECT_NE(seen.substr(on, off - on).find("tip window"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("tip window", off), std::string::npos) << seen;
}

// Save As while the engine runs: the toolkit's save chooser with the editor's filters, and a name
// chosen without an extension is saved with the default one.
TEST_F(SceneEditorWindow, SaveAsInTheToolkitsChooserAddsTheDefaultExtension) {
    const std::string scene = (dir / "scene").string();
    const std::string script = WriteText((dir / "s").string(), "menu 337\n"
                                                               "wait-for 1001 ^Initialize$\n"
                                                               "click 1001\n"
                                                               "wait-for 1141 ^Save As$\n"
                                                               "click 1141\n"
                                                               "wait-chooser folder \"/\n"
                                                               "choose " +
                                                                   scene +
                                                                   "\n"
                                                                   "close\n"
                                                                   "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("action save\nfolder \"" + fs::current_path().string() +
                         "\"\nfilter \"Pemberlin Files (*.mld;*.seq)\" "
                         "\"*.mld;*.MLD;*.seq;*.SEQ\" selected\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(scene + ".mld")) << r.out;
    EXPECT_FALSE(fs::exists(scene));
}

// The source gain slider stands upright with louder upward: a real drag of its thumb upward
// raises the source's gain in the engine and on the server. After the source selector's OK the
// selector's frame is hidden and refuses input and the gain slider has the keyboard focus;
// "Signal" brings the selector back enabled. The editor's window carries the program's icon.
TEST_F(SceneEditorWindow, DraggingTheGainUpIsLouderAndTheSelectorIsPutAway) {
    const std::string out = (dir / "out").string(), icon = (dir / "icon").string();
    const std::string script =
        WriteText((dir / "s").string(), "menu 337\n"
                                        "wait-for 1001 ^Initialize$\n"
                                        "click 1001\n"
                                        "wait-for 1001 ^Audio.Close$\n"
                                        "wait 300\n"
                                        "dump-shown 1088\n"
                                        "wait-for 1095 ^[1-9][0-9]*\\.[0-9]$ 30000\n"
                                        "wait 300\n"
                                        "dump-shown 1088\n"
                                        "dump\n"
                                        "click 1250\n"
                                        "wait-window ^Source Selector$\n"
                                        "type 1110 none\n"
                                        "click 1\n"
                                        "wait-window ^Pemberlin v\n"
                                        "dump-shown 0 ^Source Selector$\n"
                                        "dump-shown 1088\n"
                                        "click 1250\n"
                                        "wait-window ^Source Selector$\n"
                                        "dump-shown 0 ^Source Selector$\n"
                                        "click 2\n"
                                        "wait-window ^Pemberlin v\n"
                                        "close\n"
                                        "close\n");
    // The thumb of a range 0..130 at 30 (0 dB); from there 15 pixels upward.
    const std::string driver =
        WriteText((dir / "driver").string(),
                  ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out + " &\n" +
                      vktest::ShellWaitFor(out, "^shown 1088 ") +
                      "W=$(xdotool search --onlyvisible --name '^Pemberlin v0.940$' | head -1)\n"
                      "xprop -id $W _NET_WM_ICON | head -1 > " +
                      icon +
                      "\n"
                      "xdotool windowraise $W; sleep 0.3\n"
                      "set -- $(grep '^shown 1088 ' " +
                      out +
                      " | tail -1)\n"
                      "X=$(($6 + $8 / 2)); Y=$(($7 + 10 + ($9 - 20) * 30 / 130))\n"
                      "xdotool mousemove $X $Y mousedown 1\n"
                      "for d in 3 6 9 12 15; do xdotool mousemove $X $((Y - d)); sleep 0.05; done\n"
                      "xdotool mouseup 1\n"
                      "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // The window shows the program's icon.
    EXPECT_NE(ReadText(icon).find("Icon (16 x 16)"), std::string::npos) << ReadText(icon);
    // Upright: taller than wide, and the thumb went toward the top (a smaller position).
    const size_t first = shown.find("shown 1088 trackbar");
    ASSERT_NE(first, std::string::npos) << shown;
    int x = 0, y = 0, w = 0, h = 0, pos = -1;
    ASSERT_EQ(
        std::sscanf(shown.c_str() + shown.find(" at ", first), " at %d %d %d %d", &x, &y, &w, &h),
        4);
    EXPECT_GT(h, 2 * w) << shown;
    EXPECT_NE(shown.find("pos=30", first), std::string::npos) << shown;
    const size_t dragged = shown.find("shown 1088 trackbar", first + 1);
    ASSERT_NE(dragged, std::string::npos) << shown;
    ASSERT_EQ(std::sscanf(shown.c_str() + shown.find(" pos=", dragged), " pos=%d", &pos), 1);
    EXPECT_LT(pos, 30) << shown;
    EXPECT_NE(shown.find("1088 trackbar \"\" pos=" + std::to_string(pos) + " range=0..130"),
              std::string::npos)
        << shown;
    // The server heard a louder source 0.
    const std::string j = Journal();
    const std::string op = "\"op\":\"amplfy_source\",\"id\":10,\"source\":0,\"gain\":";
    const size_t gain = j.rfind(op);
    ASSERT_NE(gain, std::string::npos) << j;
    EXPECT_NEAR(std::atof(j.c_str() + gain + op.size()), 30 - pos, 0.01) << j;
    // The selector put away: hidden and disabled; the gain slider has the focus.
    const size_t away = shown.find("shown window enabled=0 ");
    ASSERT_NE(away, std::string::npos) << shown;
    EXPECT_NE(shown.substr(away, shown.find('\n', away) - away).find(" hidden"), std::string::npos)
        << shown;
    const size_t focus = shown.find("shown 1088 ", away);
    ASSERT_NE(focus, std::string::npos) << shown;
    EXPECT_NE(shown.substr(focus, shown.find('\n', focus) - focus).find(" focus=1"),
              std::string::npos)
        << shown;
    // Back on "Signal": enabled and shown.
    const size_t back = shown.find("shown window enabled=1 ", focus);
    ASSERT_NE(back, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(back, shown.find('\n', back) - back).find(" hidden"), std::string::npos)
        << shown;
}

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
