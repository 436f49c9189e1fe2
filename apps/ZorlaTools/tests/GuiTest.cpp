// ZorlaTools as its user runs it, on a virtual display, against vkrenderd in a network namespace
// of its own: it connects over TCP, shows the server's waves and plays one.
#include "GuiProgram.h"
#include "ServerFixture.h"

#include <cstdlib>

using namespace zorlatest;

namespace {

class ZorlaToolsProgram : public ServerTest {};

// A script's start: connect to the stand-in server over TCP and open the first folder of waves.
std::string ConnectAndOpenFolder() {
    return "select 1000 3\ntype 1001 127.0.0.1\nselect 1002 1\nclick 1003\n"
           "wait-for 1003 ^Disconnect$ 10000\nselect 59648 2\nwait-for 59649 mono.wav 10000\n";
}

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
        vktest::WriteText((dir / "s").string(), ConnectAndOpenFolder() +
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

// The name dialogs and the question the pop-up menus open, each closed again, and the program then
// ends cleanly (the round of dialogs without a server is ZorlaToolsWindow.OpensEachDialog...).
TEST_F(ZorlaToolsProgram, OpensTheDialogsOfItsPopupMenusAndEndsCleanly) {
    const std::string script = vktest::WriteText(
        (dir / "s").string(),
        ConnectAndOpenFolder() +
            vktest::VisitScript(
                {{"select 59649 0\nrclick 59649 0\npopup-choose 32781", "^Edit new name$",
                  "click 2"},
                 {"rclick 59648 2\npopup-choose 32792", "^Subfolder name:$", "click 2"},
                 {"select 59649 0\nrclick 59649 0\npopup-choose 32782", "^ZorlaTools$", "click 7"}},
                "^Connected to 'zorla-test' - ZorlaTools$"));
    const vktest::ProcessResult r =
        vktest::RunWindowed({vktest::BinDir() + "/ZorlaTools", "--ui-script", script},
                            {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                             {"TEMP", (dir / "cache").string()},
                             {"-VANECOM", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vktest::ReportsInOutput(r.err), "");
    EXPECT_EQ(vktest::ToolkitWarnings(r.err), "");
    EXPECT_EQ(vktest::LayoutFaults(r.out), "") << "layout faults";
    EXPECT_TRUE(Ops("RenameFile").empty() && Ops("RemoveFile").empty()); // all cancelled
}

// The server's waves in the four view styles of the list control, with the tool's icons; two
// rows chosen together stay chosen through every style.
TEST_F(ZorlaToolsViews, ShowsTheWavesInEveryViewStyle) {
    std::string script = ConnectAndOpenFolder() + "select 59648 3\n"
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
    const std::string script = vktest::WriteText(
        (dir / "s").string(), ConnectAndOpenFolder() + "select 59648 3\n"
                                                       "wait-for 59649 voice.wav 10000\n"
                                                       "dump-widget 59649\n"
                                                       "dump-widget 59411\n"
                                                       "wait-shown 59649 selected=0,1,2,3,4 \n"
                                                       "dump-widget 59649\n"
                                                       "wait-shown 59411 checked=1\n"
                                                       "dump-widget 59411\n"
                                                       "close\n");
    const std::string driver = vktest::WriteText((dir / "driver").string(),
                                                 "\"$BIN/ZorlaTools\" --ui-pos 0,0 --ui-script " +
                                                     script + " > " + out + " 2> " + err +
                                                     " &\n"
                                                     "P=$!\n" +
                                                     vktest::ShellWaitFor(out, "^shown 59411 ") +
                                                     "set -- $(grep -m1 '^shown 59649 ' " + out +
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

// Real input in the toolkit's chooser, which opens in the working folder where the waves lie: a
// click into its list and Ctrl+A choose the three waves the filter shows (not the text file
// beside them), Enter confirms, and the three arrive in the server's store. (Typing a folder into
// the chooser's location field makes this toolkit's own completion print criticals when the keys
// come faster than it lists the folder.)
TEST_F(ZorlaToolsProgram, UploadsThreeFilesChosenInTheToolkitsChooser) {
    const fs::path local = dir / "local";
    fs::create_directories(local);
    const char* const names[] = {"kick.wav", "snare.wav", "tom.wav"};
    uint32_t frames = 100;
    for (const char* name : names) WriteWave(local / name, 1, frames *= 7);
    vktest::WriteText((local / "notes.txt").string(), "not a wave\n");
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const std::string script = vktest::WriteText(
        (dir / "s").string(), ConnectAndOpenFolder() +
                                  "rclick 59648 2\n"
                                  "popup-choose 32773\n"
                                  "dump-chooser\n"
                                  "wait-chooser /local\"[\\s\\S]* rows 3\\n\n"
                                  "wait-chooser kick\\.wav\"\\nfile .*snare\\.wav\"\\n"
                                  "file .*tom\\.wav\"\n"
                                  "wait-for 59649 tom.wav 30000\n"
                                  "dump\n"
                                  "close\n");
    // Each step waits for the chooser to show what the one before did (a "list" line each).
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "cd '" + local.string() + "' && \"$BIN/ZorlaTools\" --ui-pos 0,0 --ui-script " + script +
            " > " + out + " 2> " + err +
            " &\n"
            "P=$!\n"
            "upto() { for i in $(seq ${2:-300}); do [ $(grep -c '^list ' " +
            out +
            ") -ge $1 ] && return 0; sleep 0.1; done; return 1; }\n"
            "upto 1\n"
            "upto 2\n"
            "W=$(xdotool search --name '^Select files to upload$' | head -1)\n"
            "set -- $(grep '^list ' " +
            out +
            " | sed -n 2p | cut -d' ' -f2-)\n"
            "for a in 1 2 3; do\n"
            "  xdotool windowfocus --sync $W\n"
            "  xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 - 10)) click 1\n"
            "  xdotool key ctrl+a\n"
            "  upto 3 60 && break\n"
            "done\n"
            "xdotool key Return\n"
            "wait $P\n");
    const vktest::ProcessResult r =
        vktest::RunOnOneDisplay(driver, {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                                         {"TEMP", (dir / "cache").string()},
                                         {"-VANECOM", ""}});
    const std::string shown = vktest::ReadText(out), errors = vktest::ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_EQ(vktest::ToolkitWarnings(errors), "");
    EXPECT_NE(shown.find("chooser \"Select files to upload\"\naction open multiple\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("filter \"Wave files (*.wav)\" \"*.wav;*.WAV\" selected\n"),
              std::string::npos)
        << shown;
    for (const char* name : names) // the list shows them, from the server's list of waves
        EXPECT_NE(shown.find(std::string("\"") + name + "\""), std::string::npos) << name;
    auto bytes = [](const fs::path& p) { return vktest::ReadText(p.string()); };
    for (const char* name : names)
        EXPECT_EQ(bytes(dir / "store" / "waves" / name), bytes(local / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "store" / "waves" / "notes.txt"));
}

// Real right clicks on a row of the list and on a folder of the tree open the toolkit's pop-up
// menus with the items of the row and of the folder; the baud rates are a real submenu of the
// menu bar, the current one checked, and real keys there choose another rate.
TEST_F(ZorlaToolsViews, RowAndFolderMenusAndTheBaudSubmenuUnderRealInput) {
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const std::string script = vktest::WriteText(
        (dir / "s").string(), ConnectAndOpenFolder() + "select 59648 3\n"
                                                       "wait-for 59649 voice.wav 10000\n"
                                                       "dump-shown 59648\n"
                                                       "dump-widget 59649\n"
                                                       "wait-popup Rename\n"
                                                       "dump-popup\n"
                                                       "popup-cancel\n"
                                                       "dump-widget 59393\n"
                                                       "wait-popup Upload\n"
                                                       "dump-popup\n"
                                                       "popup-cancel\n"
                                                       "dump-menu\n"
                                                       "wait-menu \"RS232 baudrate\" open\n"
                                                       "dump-menu\n"
                                                       "wait-for 32795 checked\n"
                                                       "dump-menu\n"
                                                       "close\n");
    // The folder "Music" is row 3 of the tree; the list's second row is a wave of it.
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(), "\"$BIN/ZorlaTools\" --ui-pos 0,0 --ui-script " + script +
                                       " > " + out + " 2> " + err +
                                       " &\n"
                                       "P=$!\n"
                                       "wait_for() { for i in $(seq 300); do grep -q \"$1\" " +
                                       out +
                                       " && return; sleep 0.1; done; }\n"
                                       "wait_for '^shown 59649 '\n"
                                       "set -- $(grep -m1 '^shown 59649 ' " +
                                       out +
                                       " | sed 's/.* at=//' | tr ',;' '  ')\n"
                                       "xdotool mousemove $3 $4 click 3\n"
                                       "wait_for '^shown 59393 '\n"
                                       "set -- $(grep -m1 '^59648.3 ' " +
                                       out +
                                       ")\n"
                                       "xdotool mousemove $(($2 + 8)) $(($3 + $5 / 2)) click 3\n"
                                       "wait_for '^menu of '\n"
                                       // the menu opens with its first item under the highlight
                                       "xdotool key alt+m\n"
                                       "sleep 0.3\n"
                                       "xdotool key Down Down Right\n"
                                       "wait_for 'RS232 baudrate\" open'\n"
                                       "xdotool key Down Return\n"
                                       "wait $P\n");
    const vktest::ProcessResult r =
        vktest::RunOnOneDisplay(driver, {{"VK_CONFIG_ROOT", (dir / "cfg").string()},
                                         {"TEMP", (dir / "cache").string()},
                                         {"-VANECOM", ""}});
    const std::string shown = vktest::ReadText(out), errors = vktest::ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    // The wave row's menu and the folder's, read from the toolkit's menus.
    EXPECT_NE(shown.find("popup-menu\n"
                         "32779 menu \"Play\"\n"
                         "32786 menu \"Stop\" disabled\n"
                         "separator\n"
                         "32780 menu \"Put file name onto the Clipboard\"\n"
                         "separator\n"
                         "32781 menu \"Rename\"\n"
                         "32782 menu \"Delete\"\n"
                         "end\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("popup-menu\n"
                         "32773 menu \"Upload to folder...\"\n"
                         "32792 menu \"Upload to subfolder...\"\n"
                         "end\n"),
              std::string::npos)
        << shown;
    // The baud submenu as the menu bar shows it: first the starting rate checked, then open with
    // it under the highlight, then with the rate the keys chose.
    const size_t first = shown.find("submenu \"RS232 baudrate\"");
    ASSERT_NE(first, std::string::npos) << shown;
    const std::string before = "submenu \"RS232 baudrate\"\n"
                               "  32794 menu \"115.2k\" checked\n"
                               "  32795 menu \"57.6k\"\n";
    EXPECT_EQ(shown.compare(first, before.size(), before), 0) << shown;
    EXPECT_NE(shown.find("submenu \"RS232 baudrate\" open\n"
                         "  32794 menu \"115.2k\" checked highlighted\n"),
              std::string::npos)
        << shown;
    const size_t second = shown.find("submenu \"RS232 baudrate\"\n", first + 1);
    ASSERT_NE(second, std::string::npos) << shown;
    const std::string after = "submenu \"RS232 baudrate\"\n"
                              "  32794 menu \"115.2k\"\n"
                              "  32795 menu \"57.6k\" checked\n";
    EXPECT_EQ(shown.compare(second, after.size(), after), 0) << shown;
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
    EXPECT_EQ(vktest::LayoutFaults(r.out), "") << "layout faults";
}

// The tool bar's buttons show their tips in GTK's tip window when the pointer rests on them.
TEST(ZorlaToolsWindow, AToolShowsItsTip) {
    const std::string dir = ::testing::TempDir() + "zttip" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out", notes = dir + "/notes";
    const std::string script = vktest::WriteText(dir + "/s", "dump-widget 57634\n");
    // the first tool, Copy, stands at the bar's left end
    const std::string driver =
        vktest::WriteText(dir + "/driver", "VK_CONFIG_ROOT=" + dir + "/cfg TEMP=" + dir +
                                               "/cache \"$BIN/ZorlaTools\" --ui-pos 0,0 "
                                               "--ui-script " +
                                               script + " > " + out +
                                               " &\n"
                                               "P=$!\n" +
                                               vktest::ShellRestOnFirstTool(out) +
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
