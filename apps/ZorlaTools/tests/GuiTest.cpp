// ZorlaTools as its user runs it, on a virtual display, against vkrenderd in a network namespace
// of its own: it connects over TCP, shows the server's waves and plays one.
#include "GuiProgram.h"
#include "ServerFixture.h"

#include <cstdlib>

using namespace zorlatest;

namespace {

class ZorlaToolsProgram : public ServerTest {};

class ZorlaToolsViews : public ServerTest {
protected:
    // A folder of several waves, for the view styles.
    void Seed() override {
        for (const char* name : {"drums.wav", "voice.wav", "wind.wav", "bells.wav"})
            WriteWave(dir / "store" / "waves" / "Music" / name, 1, 441);
    }
};

TEST_F(ZorlaToolsProgram, ConnectsShowsTheWavesAndPlaysOne) {
    const std::string shot = (dir / "ZorlaTools.png").string();
    // tree rows: the eight categories, "Music" and "test" below "Wave Files" once it is chosen
    const std::string script =
        vktest::WriteText((dir / "s").string(), "select 1000 3\n"
                                                "type 1001 127.0.0.1\n"
                                                "select 1002 1\n"
                                                "click 1003\n"
                                                "wait-for 1003 ^Disconnect$ 10000\n"
                                                "select 59648 2\n"
                                                "wait-for 59649 mono.wav 10000\n"
                                                "select 59648 3\n"
                                                "wait-for 59649 stereo.wav 10000\n"
                                                "select 59649 0\n"
                                                "tool 32779\n"
                                                "wait 300\n"
                                                "dump\n"
                                                "shot " +
                                                    shot +
                                                    "\n"
                                                    "close\n");
    const vktest::ProcessResult r =
        vktest::RunWindowed({vktest::BinDir() + "/ZorlaTools", "--ui-script", script},
                            {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                             {"TEMP", (dir / "cache").string()},
                             {"-VANECOM", ""}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"stereo.wav\" \"2\" \"44100.0\" \"0.10\" \"16\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Connected to 'zorla-test' - ZorlaTools"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(shot));
    bool played = false;
    for (const std::string& l : Ops("ctrl_wave")) played |= Field(l, "command") == 4;
    EXPECT_TRUE(played);
    EXPECT_EQ(Ops("open_wave_ex").size(), 3u); // two channels and the refusal of a third
    EXPECT_TRUE(fs::exists(dir / "cfg" / "Velkor" / "ZorlaTools.ini"));
    if (const char* keep = std::getenv("ZORLA_SHOT"))
        fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

// The server's waves in the four view styles of the list control, with the tool's icons; two
// rows chosen together stay chosen through every style.
TEST_F(ZorlaToolsViews, ShowsTheWavesInEveryViewStyle) {
    std::string script = "select 1000 3\n"
                         "type 1001 127.0.0.1\n"
                         "select 1002 1\n"
                         "click 1003\n"
                         "wait-for 1003 ^Disconnect$ 10000\n"
                         "select 59648 2\n"
                         "wait-for 59649 mono.wav 10000\n"
                         "select 59648 3\n"
                         "wait-for 59649 voice.wav 10000\n"
                         "select-rows 59649 0,1\n";
    const std::pair<int, const char*> styles[] = {
        {59409, "icon"}, {59408, "smallicon"}, {59410, "list"}, {59411, "report"}};
    for (const auto& [command, name] : styles)
        script += "tool " + std::to_string(command) + "\nwait-shown 59649 view=" + name +
                  " selected=0,1 images=5/5\nwait-shown " + std::to_string(command) +
                  " checked=1\nshot " + (dir / name).string() + ".png\n";
    script += "dump-widget 59649\nclose\n";
    const vktest::ProcessResult r =
        vktest::RunWindowed({vktest::BinDir() + "/ZorlaTools", "--ui-script",
                             vktest::WriteText((dir / "s").string(), script)},
                            {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                             {"TEMP", (dir / "cache").string()},
                             {"-VANECOM", ""}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("shown 59649 listview view=report selected=0,1 images=5/5"),
              std::string::npos)
        << r.out;
    for (const auto& [command, name] : styles) {
        const std::string shot = (dir / name).string() + ".png";
        EXPECT_TRUE(vktest::PictureIsNotBlank(shot)) << name;
        vktest::KeepScreen(shot, std::string("ZorlaTools-") + name + ".png");
    }
    for (const char* bad : {"Gtk-WARNING", "Gtk-CRITICAL", "GLib-WARNING", "GLib-CRITICAL"})
        EXPECT_EQ(r.err.find(bad), std::string::npos) << r.err;
}

// Real input: a click chooses a row and Ctrl+A (the accelerator) chooses every row, as the list
// control tells; the tool bar shows the Details button of the current style pressed.
TEST_F(ZorlaToolsViews, AcceleratorsAndToolsUnderRealInput) {
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const std::string script =
        vktest::WriteText((dir / "s").string(), "select 1000 3\n"
                                                "type 1001 127.0.0.1\n"
                                                "select 1002 1\n"
                                                "click 1003\n"
                                                "wait-for 1003 ^Disconnect$ 10000\n"
                                                "select 59648 2\n"
                                                "wait-for 59649 mono.wav 10000\n"
                                                "select 59648 3\n"
                                                "wait-for 59649 voice.wav 10000\n"
                                                "dump-widget 59649\n"
                                                "dump-widget 59411\n"
                                                "wait-shown 59649 selected=0,1,2,3,4 \n"
                                                "dump-widget 59649\n"
                                                "wait-shown 59411 checked=1\n"
                                                "dump-widget 59411\n"
                                                "close\n");
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(), "\"$BIN/ZorlaTools\" --ui-pos 0,0 --ui-script " + script +
                                       " > " + out + " 2> " + err +
                                       " &\n"
                                       "P=$!\n"
                                       "for i in $(seq 300); do grep -q '^shown 59411 ' " +
                                       out +
                                       " && break; sleep 0.1; done\n"
                                       "set -- $(grep -m1 '^shown 59649 ' " +
                                       out +
                                       " | sed 's/.* at=//' | tr ',;' '  ')\n"
                                       "xdotool mousemove $1 $2 click 1\n"
                                       "sleep 0.3\n"
                                       "xdotool key ctrl+a\n"
                                       "wait $P\n");
    const vktest::ProcessResult r =
        vktest::RunOnOneDisplay(driver, {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                                         {"TEMP", (dir / "cache").string()},
                                         {"-VANECOM", ""}});
    const std::string shown = vktest::ReadText(out), errors = vktest::ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_NE(shown.find("shown 59649 listview view=report selected=0,1,2,3,4 "), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("shown 59411 tool checked=1 enabled=1"), std::string::npos) << shown;
    for (const char* bad : {"Gtk-WARNING", "Gtk-CRITICAL", "GLib-WARNING", "GLib-CRITICAL"})
        EXPECT_EQ(errors.find(bad), std::string::npos) << errors;
}

// Each secondary window opens and closes again, and the program then ends cleanly. (The
// upload's file chooser is left to the file dialog tests, the name dialogs of the views'
// pop-up menus to theirs.)
TEST(ZorlaToolsWindow, OpensEachDialogAndEndsCleanly) {
    const std::string dir = ::testing::TempDir() + "ztround" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string script = vktest::WriteText(
        dir + "/s", vktest::VisitScript({{"menu 57664", "^About.ZorlaTools$", "click 1"},
                                         {"tool 57664", "^About.ZorlaTools$", "close"}},
                                        "^Disconnected - ZorlaTools$"));
    const vktest::ProcessResult r = vktest::RunWindowed(
        {vktest::BinDir() + "/ZorlaTools", "--ui-script", script},
        {{"VK_CONFIG_ROOT", dir + "/cfg"}, {"TEMP", dir + "/cache"}, {"-VANECOM", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vktest::ReportsInOutput(r.err), "");
}

// The tool bar's buttons show their tips in GTK's tip window when the pointer rests on them.
TEST(ZorlaToolsWindow, AToolShowsItsTip) {
    const std::string dir = ::testing::TempDir() + "zttip" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out", notes = dir + "/notes";
    const std::string script = vktest::WriteText(dir + "/s", "dump-widget 57634\n");
    // the first tool, Copy, stands at the bar's left end
    const std::string driver = vktest::WriteText(
        dir + "/driver", "VK_CONFIG_ROOT=" + dir + "/cfg TEMP=" + dir +
                             "/cache \"$BIN/ZorlaTools\" --ui-pos 0,0 "
                             "--ui-script " +
                             script + " > " + out +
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
                             vktest::WatchForTipWindow("ZorlaTools", notes) +
                             "kill $P; wait $P; exit 0\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {{"-VANECOM", ""}});
    ASSERT_EQ(r.exitCode, 0) << r.err << vktest::ReadText(out);
    EXPECT_NE(vktest::ReadText(notes).find("tip window"), std::string::npos)
        << vktest::ReadText(out);
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
