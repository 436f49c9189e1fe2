// Quorvine as its user runs it, on a virtual display, against the rendering server stand-in in
// the test's own network: it opens a source list file, plays it and shows its sources.
#include "GuiProgram.h"
#include "SessionFixture.h"

#include <cstdio>
#include <cstdlib>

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

// Save As under a new name: the caption the window manager sees and the Window menu the toolkit
// shows carry the new name.
TEST_F(ServerTest, SaveAsRenamesTheCaptionAndTheWindowMenu) {
    const fs::path spr = dir / "scene.spr", renamed = dir / "renamed.spr";
    std::ofstream(spr, std::ios::binary) << "METERS\r\na.wav 1 0 0 0\r\n";
    const std::string script = vktest::WriteText((dir / "s").string(), "wait-for 59648 a.wav\n"
                                                                       "menu 57604\n"
                                                                       "type 1152 " +
                                                                           renamed.string() +
                                                                           "\n"
                                                                           "click 1\n"
                                                                           "wait 3000\n"
                                                                           "dump-menu\n"
                                                                           "close\n");
    const std::string out = (dir / "out").string(), names = (dir / "names").string();
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " " +
            spr.string() + " > " + out +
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
    const size_t menu = shown.find("menu of ");
    ASSERT_NE(menu, std::string::npos) << shown;
    // the Window menu's item of the document (the recent files keep both names)
    EXPECT_NE(shown.find("65280 menu \"&1 renamed.spr\" checked", menu), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("65280 menu \"&1 scene.spr", menu), std::string::npos) << shown;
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
            vktest::VisitScript({{"menu 57664", "^About.Quorvine$", "click 1"},
                                 {"menu 32841", "^Dialog$", "close"},
                                 {"menu 32776", "^Listeners.Configuration$",
                                  "click 1006\nwait-window ^Listener.Properties$\nclick 2\n"
                                  "wait-window ^Listeners.Configuration$\nclose"},
                                 {"select 59648 0\nmenu 32800", "^Source.Parameters$", "click 2"},
                                 {"menu 32836", "^Source.Enable$", "close"},
                                 {"tool 32771\nwait-for 65280 Playing 10000\nmenu 32842",
                                  "^Dialog$", "click 1\nwait-window ^Quorvine.-\ntool 32772"}},
                                "^Quorvine.-"));
    const vktest::ProcessResult r = vktest::RunWindowed(
        {vktest::BinDir() + "/Quorvine", "--ui-script", script, spr.string()},
        {{"VANECOM", "TCP@127.0.0.1$1"}, {"VK_CONFIG_ROOT", (dir / "cfg").string()}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vktest::ReportsInOutput(r.err), "");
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
            "P=$!\n"
            "for i in $(seq 300); do grep -q 'bar=' " +
            out +
            " && break; sleep 0.1; done\n"
            "set -- $(grep -o 'bar=[0-9,]*' " +
            out +
            " | head -1 | cut -d= -f2 | tr , ' ')\n"
            "xdotool mousemove $(($1 + 10)) $(($2 + $4 / 2)); sleep 0.1; "
            "xdotool mousemove $(($1 + 14)) $(($2 + $4 / 2))\n" +
            vktest::WatchForTipWindow("Quorvine", notes) + "kill $P; wait $P; exit 0\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    ASSERT_EQ(r.exitCode, 0) << r.err << vktest::ReadText(out);
    EXPECT_NE(vktest::ReadText(notes).find("tip window"), std::string::npos)
        << vktest::ReadText(out);
}
