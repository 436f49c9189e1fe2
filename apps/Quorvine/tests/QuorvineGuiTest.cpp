// Quorvine as its user runs it, on a virtual display, against the rendering server stand-in in
// the test's own network: it opens a source list file, plays it and shows its sources.
#include "GuiProgram.h"
#include "SessionFixture.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include <unistd.h>

using namespace quorvine_test;

TEST_F(ServerTest, QuorvineOpensPlaysAndShowsAFile) {
    const fs::path spr = dir / "scene.spr";
    std::ofstream(spr, std::ios::binary)
        << "# Channel/Wavefile      Azim   Elev   Range  Gain  FileChnl\r\nMETERS\r\nSPHERICAL\r\n"
           "a.wav 30 0 2 -3 0 Front left\r\nMusic\\b.wav -90 10 1.5 0 0\r\n"
           "RECTANGULAR\r\n1 0 2 0 -6\r\n";
    const std::string shot = (dir / "Quorvine.png").string();
    const std::string script =
        vktest::WriteText((dir / "s").string(), "wait-for 59648 b.wav\n"
                                                "tool 32771\n"
                                                "wait-for 65280 Playing 10000\n"
                                                "wait 300\n"
                                                "dump\n"
                                                "shot " +
                                                    shot +
                                                    "\n"
                                                    "tool 32772\n"
                                                    "close\n");
    (void)script;
    const vktest::ProcessResult r =
        vktest::RunWindowed({vktest::BinDir() + "/Quorvine", "--ui-pos", "0,0", "--ui-script",
                             (dir / "s").string(), spr.string()},
                            {{"VANECOM", "TCP@127.0.0.1$1"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string& shown = r.out;
    EXPECT_NE(shown.find("window 128 \"Quorvine - [scene.spr *Playing*]\""), std::string::npos)
        << shown;
    for (const char* row :
         {"59648.0 \"a.wav\" \"30.0\" \"0.0\" \"2.000\" \"-3.0 dB\" \"0\" check=1",
          "59648.1 \"Music\\\\b.wav\" \"-90.0\" \"10.0\" \"1.500\" \"0.0 dB\" \"0\" "
          "check=1",
          "59648.2 \"1\" \"90.0\" \"0.0\" \"2.000\" \"-6.0 dB\" \"0\" check=1"})
        EXPECT_NE(shown.find(row), std::string::npos) << row << "\n" << shown;
    EXPECT_TRUE(vktest::PictureIsNotBlank(shot));
    vktest::KeepScreen(shot, "Quorvine.png");

    const std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"op\":\"init\",\"id\":1,\"driver\":12,\"head\":0,"
                                     "\"sources\":3,\"flags\":4}",
                                     "\"name\":\"a.wav\"", "\"source\":0,\"wave\":1,\"command\":6",
                                     "\"name\":\"Music\\\\b.wav\"",
                                     "\"select_source\",\"id\":7,\"source\":2,\"channel\":1",
                                     "\"hold_audio\",\"id\":3,\"flag\":0", "close_all"}),
              "")
        << calls;
}

// A tab whose text the toolkit has laid out (its rectangle has a size).
const std::string kTab = " at -?[0-9]+ -?[0-9]+ [1-9][0-9]* [1-9][0-9]*";

// Save As under a new name, with another document open: the caption the window manager sees,
// the document's tab and its Window menu item as the toolkit shows them carry the new name; the
// other document keeps its own.
TEST_F(ServerTest, SaveAsRenamesTheCaptionAndTheWindowMenu) {
    const fs::path spr = dir / "scene.spr", other = dir / "other.spr",
                   renamed = dir / "renamed.spr";
    std::ofstream(spr, std::ios::binary) << "METERS\r\na.wav 1 0 0 0\r\n";
    std::ofstream(other, std::ios::binary) << "METERS\r\nb.wav 1 0 0 0\r\n";
    const std::string script =
        vktest::WriteText((dir / "s").string(), "wait-docs doc 1 \"scene.spr\"" + kTab +
                                                    " shown\n"
                                                    "wait-for 59648 a.wav\n"
                                                    "menu 57604\n"
                                                    "choose " +
                                                    renamed.string() +
                                                    "\n"
                                                    "wait-docs doc 1 \"renamed.spr\"" +
                                                    kTab +
                                                    " shown\n"
                                                    "wait 3000\n"
                                                    "dump-docs\n"
                                                    "dump-menu\n"
                                                    "close\n");
    const std::string out = (dir / "out").string(), names = (dir / "names").string();
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " " +
            other.string() + " " + spr.string() + " > " + out +
            " 2>&1 &\n"
            "P=$!\n"
            "for i in $(seq 100); do xdotool search --name '^Quorvine - .renamed.spr.$' "
            "> /dev/null && break; sleep 0.1; done\n"
            "for W in $(xdotool search --name '^Quorvine'); do xdotool getwindowname $W; done > " +
            names + "\nwait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(vktest::ReadText(names).find("Quorvine - [renamed.spr]\n"), std::string::npos)
        << vktest::ReadText(names);
    EXPECT_TRUE(fs::exists(renamed));
    // the notebook's tabs and the frame's active child, read from the toolkit
    EXPECT_TRUE(std::regex_search(shown, std::regex("docs of 128\ndoc 0 \"other.spr\"" + kTab +
                                                    "\ndoc 1 \"renamed.spr\"" + kTab +
                                                    " shown\nactive \"renamed.spr\"\nend\n")))
        << shown;
    const size_t menu = shown.find("menu of ");
    ASSERT_NE(menu, std::string::npos) << shown;
    // the Window menu's items of the documents (the recent files keep every name)
    EXPECT_NE(
        shown.find("65280 menu \"&1 other.spr\"\n65281 menu \"&2 renamed.spr\" checked", menu),
        std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("65281 menu \"&2 scene.spr", menu), std::string::npos) << shown;
}

// Two documents, each in its own window of the frame with its own list: the Window menu chosen
// by keys shows the other one (the notebook's page, the toolkit's active child and the rows its
// list shows), and the model's active document follows.
TEST_F(ServerTest, TheWindowMenuSwitchesBetweenDocuments) {
    const fs::path a = dir / "a.spr", b = dir / "b.spr";
    std::ofstream(a, std::ios::binary) << "METERS\r\na.wav 1 0 0 0\r\n";
    std::ofstream(b, std::ios::binary) << "METERS\r\nb1.wav 1 0 0 0\r\nb2.wav 0 1 0 0\r\n";
    const std::string script = vktest::WriteText(
        (dir / "s").string(), "wait-docs doc 1 \"b.spr\"" + kTab +
                                  " shown\n"
                                  "wait-for 59648 b2.wav\n"
                                  "wait-shown 59648 at=[0-9]+,[0-9]+;[0-9]+,[0-9]+$\n"
                                  "dump-widget 59648\n"
                                  "dump\n"
                                  "dump-menu\n" // the driver presses Alt+W and 1
                                  "wait-doc 0 30000\n"
                                  "wait-docs doc 0 \"a.spr\"[^\\n]* shown\n"
                                  "wait-shown 59648 at=[0-9]+,[0-9]+$\n"
                                  "dump-widget 59648\n"
                                  "dump-docs\n"
                                  "dump\n"
                                  "close\n");
    const std::string out = (dir / "out").string();
    const std::string driver =
        vktest::WriteText((dir / "driver").string(),
                          "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " +
                              script + " " + a.string() + " " + b.string() + " > " + out +
                              " 2>&1 &\n"
                              "P=$!\n" +
                              vktest::ShellWaitFor(out, "^menu of ") +
                              // a click in the window gives it the keys; a drop-down
                              // that opened late and missed the 1 is closed and tried again
                              "xdotool mousemove 360 300 click 1\n"
                              "for t in 1 2 3 4 5; do\n"
                              "  xdotool mousemove 360 300 key alt+w\n"
                              "  sleep 0.5\n"
                              "  xdotool key 1\n"
                              "  for i in $(seq 30); do [ $(grep -c '^shown 59648 ' " +
                              out +
                              ") -ge 2 ] && break 2; sleep 0.1; done\n"
                              "  xdotool key Escape\n"
                              "done\n"
                              "wait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // before: b's two rows; after: a's one row, in the toolkit's list and in the model's
    const size_t switched = shown.find("menu of ");
    ASSERT_NE(switched, std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(shown.substr(0, switched),
                                  std::regex("document 1 \"b.spr\" active\nwindow 129 "
                                             "\"b.spr\"\n59648 listview \"\" sel=-1 items=2")))
        << shown;
    const std::string after = shown.substr(switched);
    EXPECT_TRUE(std::regex_search(after, std::regex("docs of 128\ndoc 0 \"a.spr\"" + kTab +
                                                    " shown\ndoc 1 \"b.spr\"" + kTab +
                                                    "\nactive \"a.spr\"\nend\n")))
        << shown;
    EXPECT_NE(after.find("window 128 \"Quorvine - [a.spr]\""), std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(
        after, std::regex("document 0 \"a.spr\" active\nwindow 129 \"a.spr\"\n59648 listview "
                          "\"\" sel=-1 items=1\n59648.0 \"a.wav\"")))
        << shown;
}

namespace {

struct Shown {
    int x = 0, y = 0, w = 0, h = 0, needs = 0;
};

// The rectangle and the room the text needs from a "shown ID ..." line of out.
Shown ShownOf(const std::string& out, int id) {
    Shown s;
    const size_t at = out.find("shown " + std::to_string(id) + " ");
    if (at == std::string::npos) return s;
    std::sscanf(out.c_str() + at, "shown %*d %*s sel=%*d at %d %d %d %d needs %d", &s.x, &s.y, &s.w,
                &s.h, &s.needs);
    return s;
}

} // namespace

// The source dialog's position labels fit their text as GTK draws it, and no label runs into
// the control beside it.
TEST(QuorvineWindow, SourceDialogLabelsFitTheirText) {
    const std::string dir = ::testing::TempDir() + "qvlabels" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string script = vktest::WriteText(dir + "/s", "menu 57600\n"
                                                             "wait-window ^Source.Parameters$\n"
                                                             "dump-shown 1022\n"
                                                             "dump-shown 1023\n"
                                                             "dump-shown 1031\n"
                                                             "dump-shown 1015\n"
                                                             "close\n"
                                                             "close\n");
    const vktest::ProcessResult r = vktest::RunWindowed(
        {vktest::BinDir() + "/Quorvine", "--ui-pos", "0,0", "--ui-script", script},
        {{"VANECOM", "TCP@127.0.0.1$1"}, {"VK_CONFIG_ROOT", dir}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Shown rectangular = ShownOf(r.out, 1022), spherical = ShownOf(r.out, 1023),
                range = ShownOf(r.out, 1031), rangeEdit = ShownOf(r.out, 1015);
    ASSERT_GT(rectangular.needs, 0) << r.out;
    ASSERT_GT(range.needs, 0) << r.out;
    EXPECT_GE(rectangular.w, rectangular.needs) << r.out;
    EXPECT_LE(rectangular.x + rectangular.w, spherical.x) << r.out;
    EXPECT_GE(range.w, range.needs) << r.out;
    EXPECT_LE(range.x + range.w, rangeEdit.x) << r.out;
}

// Each secondary window opens and closes again, and the program then ends cleanly: About, the
// audio properties, the listeners and one listener's properties, a source's parameters, the
// source enable dialog and, while playing, the attribute status. (Open's and Save As's file
// choosers are left to the file dialog tests.)
TEST_F(ServerTest, OpensEachDialogAndEndsCleanly) {
    const fs::path spr = dir / "scene.spr";
    std::ofstream(spr, std::ios::binary) << "METERS\r\nSPHERICAL\r\na.wav 30 0 2 -3 0\r\n"
                                            "Music\\b.wav -90 10 1.5 0 0\r\n";
    const std::string script = vktest::WriteText(
        (dir / "s").string(),
        "wait-for 59648 b.wav\n" +
            vktest::VisitScript(
                {{"menu 57664", "^About.Quorvine$", "click 1"},
                 {"menu 32841", "^Dialog$", "close"},
                 {"menu 32776", "^Listeners.Configuration$",
                  "click 1006\nwait-window ^Listener.Properties$\ndump-layout\nclick 2\n"
                  "wait-window ^Listeners.Configuration$\nclose"},
                 {"select 59648 0\nmenu 32800", "^Source.Parameters$", "click 2"},
                 {"menu 32836", "^Source.Enable$", "close"},
                 {"tool 32771\nwait-for 65280 Playing 10000\nmenu 32842", "^Dialog$",
                  "click 1\nwait-window ^Quorvine.-\ntool 32772"}},
                "^Quorvine.-"));
    const vktest::ProcessResult r = vktest::RunWindowed(
        {vktest::BinDir() + "/Quorvine", "--ui-script", script, spr.string()},
        {{"VANECOM", "TCP@127.0.0.1$1"}, {"VK_CONFIG_ROOT", (dir / "cfg").string()}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vktest::ReportsInOutput(r.err), "");
    EXPECT_EQ(vktest::LayoutFaults(r.out), "") << "layout faults";
}

// The tool bar's buttons show their tips in GTK's tip window when the pointer rests on them.
TEST(QuorvineWindow, AToolShowsItsTip) {
    const std::string dir = ::testing::TempDir() + "qvtip" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out", notes = dir + "/notes";
    const std::string script = vktest::WriteText(dir + "/s", "dump-widget 57600\n");
    // the first tool, New, stands at the bar's left end
    const std::string driver = vktest::WriteText(
        dir + "/driver",
        "VANECOM='TCP@127.0.0.1$1' VK_CONFIG_ROOT=" + dir +
            "/cfg \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " > " + out +
            " &\n"
            "P=$!\n" +
            vktest::ShellRestOnFirstTool(out) + vktest::WatchForTipWindow("Quorvine", notes) +
            "kill $P; wait $P; exit 0\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    ASSERT_EQ(r.exitCode, 0) << r.err << vktest::ReadText(out);
    EXPECT_NE(vktest::ReadText(notes).find("tip window"), std::string::npos)
        << vktest::ReadText(out);
}

// The tool bar's gain slider is as wide as its template (the bar would give it room for its knob
// only), and a real click near its right end raises the master gain the label shows.
TEST(QuorvineWindow, TheToolBarsGainSliderIsWideAndTakesAClick) {
    const std::string dir = ::testing::TempDir() + "qvgain" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out";
    const std::string script = vktest::WriteText(
        dir + "/s",
        "wait 500\ndump-shown 1030\nwait 500\ndump-shown 1030\nwait-for 32813 ^ *[1-9][0-9]?$\n"
        "dump\nclose\n");
    const std::string driver = vktest::WriteText(
        dir + "/driver",
        "VANECOM='TCP@127.0.0.1$1' VK_CONFIG_ROOT=" + dir +
            "/cfg \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " > " + out +
            " &\n"
            "P=$!\n"
            // the bar is laid out by the second look
            "for i in $(seq 300); do [ $(grep -c '^shown 1030 ' " +
            out +
            ") -ge 2 ] && break; sleep 0.1; done\n"
            "set -- $(grep '^shown 1030 ' " +
            out +
            " | tail -1)\n"
            // a sixth of the way in from the right end: a gain above 0 dB of -40..20
            "xdotool mousemove $(($6 + $8 * 5 / 6)) $(($7 + $9 / 2)) click 1\n"
            "wait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    std::istringstream line(shown.substr(shown.rfind("shown 1030 ")));
    std::string word;
    int x = 0, y = 0, w = 0;
    while (line >> word && word != "at") {
    }
    line >> x >> y >> w;
    EXPECT_GE(w, 110) << shown;
    EXPECT_NE(shown.find("1030 trackbar"), std::string::npos) << shown;
}

// The status bar's last three panes show the lock keys as the keyboard stands: a real Caps Lock
// press shows "CAP", a second one takes it away. The frame carries the program's icon.
TEST(QuorvineWindow, TheStatusBarShowsTheLockKeys) {
    const std::string dir = ::testing::TempDir() + "qvlock" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out";
    const std::string script = vktest::WriteText(dir + "/s", "dump-widget 59393\n"
                                                             "wait-shown 59393 \\|CAP\\|\\|$\n"
                                                             "dump-widget 59393\n"
                                                             "wait-shown 59393 [^P]\\|\\|\\|$\n"
                                                             "dump-widget 59393\n"
                                                             "dump-shown 0\n"
                                                             "close\n");
    const std::string driver = vktest::WriteText(
        dir + "/driver", "VANECOM='TCP@127.0.0.1$1' VK_CONFIG_ROOT=" + dir +
                             "/cfg \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " > " +
                             out +
                             " &\n"
                             "P=$!\n"
                             "upto() { for i in $(seq 300); do [ $(grep -c '^shown 59393 ' " +
                             out +
                             ") -ge $1 ] && return; sleep 0.1; done; }\n"
                             "upto 1\n"
                             "xdotool key Caps_Lock\n"
                             "upto 2\n"
                             "xdotool key Caps_Lock\n"
                             "wait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("shown 59393 statusbar Ready||||||CAP||\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("shown 59393 statusbar Ready||||||||\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" icon=16x16 "), std::string::npos) << shown;
}

// The listeners dialog's rate arrows are the toolkit's spin button: real clicks on its arrows
// step the number in the rate field from what was typed there, and OK gives the rate to the
// session (the dialog opened again shows it).
TEST_F(ServerTest, TheRateArrowsStepTheRateField) {
    const std::string script = vktest::WriteText((dir / "s").string(), "menu 32776\n"
                                                                       "wait-window ^Listeners\n"
                                                                       "type 1028 20\n"
                                                                       "dump-shown 1029\n"
                                                                       "wait-for 1028 ^22$ 30000\n"
                                                                       "dump-shown 1029\n"
                                                                       "wait-for 1028 ^21$ 30000\n"
                                                                       "dump-shown 1029\n"
                                                                       "click 1\n"
                                                                       "wait-window ^Quorvine\n"
                                                                       "menu 32776\n"
                                                                       "wait-window ^Listeners\n"
                                                                       "dump\n"
                                                                       "click 2\n"
                                                                       "wait-window ^Quorvine\n"
                                                                       "close\n");
    const std::string out = (dir / "out").string();
    auto shownCount = [&](int n) {
        return "for i in $(seq 300); do [ $(grep -c '^shown 1029 ' " + out + ") -ge " +
               std::to_string(n) + " ] && break; sleep 0.1; done\n" +
               "set -- $(grep '^shown 1029 ' " + out + " | tail -1)\n";
    };
    // The toolkit's arrows lie side by side: decreasing at the left, increasing at the right.
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " > " +
            out + " 2>&1 &\nP=$!\n" + shownCount(1) +
            "xdotool mousemove $(($6 + $8 * 3 / 4)) $(($7 + $9 / 2)) click 1 sleep 0.2 click 1\n" +
            shownCount(2) + "xdotool mousemove $(($6 + $8 / 4)) $(($7 + $9 / 2)) click 1\n" +
            "wait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("shown 1029 updown sel=-1 at "), std::string::npos) << shown;
    EXPECT_NE(shown.find("pos=22"), std::string::npos) << shown;
    EXPECT_NE(shown.find("pos=21"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1028 edit \"21\"\n1029 updown \"\" pos=21 range=1..100\n"),
              std::string::npos)
        << shown;
}
