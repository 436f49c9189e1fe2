// ZorlaLaunch as its user starts it, against vkrenderd in a network namespace of its own: a
// refused command line starts nothing; a sequence plays in the window and /E ends the program.
#include "BackgroundProcess.h"
#include "GuiProgram.h"
#include "LauncherWindowTest.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace vktest;

const std::string kInterop = LAUNCHER_INTEROP_DIR;

namespace {

class Launcher : public LauncherWindowTest {
protected:
    Launcher() : LauncherWindowTest("vkzorla") {}
};

} // namespace

// Each secondary window opens and closes again, and the program then ends cleanly: About and
// the scene editor. (Open's file chooser is left to the file dialog tests, the 3-D view to the
// viewer's tests; the editor's own dialogs are Pemberlin's.)
TEST_F(Launcher, OpensEachDialogAndEndsCleanly) {
    const std::string script = WriteText(
        (dir / "s").string(), VisitScript({{"menu 344", "^About.Velkor.ZorlaLaunch$", "click 1"},
                                           {"menu 337", "^Pemberlin.v0.940$", "close"}},
                                          "^Velkor.ZorlaLaunch"));
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "--ui-script", script}, Env());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}

TEST_F(Launcher, ARefusedCommandLineShowsTheUsageAndStartsNothing) {
    WriteText((dir / "a.seq").string(), "MLSEQv2\n");
    WriteText((dir / "k").string(), "keep");
    auto env = Env();
    env["-DISPLAY"] = "";
    const std::string a = (dir / "a.seq").string(), k = (dir / "k").string();
    auto r = RunProcess({BinDir() + "/ZorlaLaunch", "/F", a, "/F", "b.seq", "c.seq", "/R", k}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Usage ZorlaLaunch 1.140"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nThe following switches were unrecognized or incorrect:\n\t/f " + a +
                         " c.seq \t<Need one and only one filename>\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadText(k), "keep");
    EXPECT_EQ(Journal().find("connect"), std::string::npos);
}

TEST_F(Launcher, ASequencePlaysInTheWindowAndExitAfterPlayEndsIt) {
    {
        std::ofstream out(dir / "walk.seq");
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        for (int k = 0; k <= 20; ++k)
            out << "SrcLocation\t0\t" << k * 0.1 << "\t" << k * 0.1 << "\t1\t0\n";
    }
    const std::string shot = (dir / "launcher.png").string();
    const std::string script =
        WriteText((dir / "s").string(), "wait 1200\ndump\nshot " + shot + "\n");
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "/F", (dir / "walk.seq").string(),
                                   "/L-", "/E", "--ui-script", script},
                                  Env());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3006 static \"Playing\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3004 static \"0:01 / 0:02\""), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    std::string journal = Journal();
    // every time the server's clock was set to is one the sequence reached
    std::istringstream lines(journal);
    int sets = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("{\"op\":\"set_clock\"") != 0) continue;
        ++sets;
        const size_t at = line.find("\"time\":");
        ASSERT_NE(at, std::string::npos) << line;
        const double t = std::strtod(line.c_str() + at + 7, nullptr);
        EXPECT_TRUE(t >= -0.001 && t <= 3) << line;
    }
    EXPECT_GT(sets, 0);
    size_t locates = 0;
    for (size_t at = 0; (at = journal.find("locate_source", at)) != std::string::npos; ++at)
        ++locates;
    EXPECT_GE(locates, 20u);
    EXPECT_LT(took, 10.0);
    EXPECT_TRUE(fs::exists(dir / "cfg" / "Velkor" / "ZorlaLaunch.ini"));
}

// /R records the /F sequence on the server into its store (with /D the inputs and paths too),
// and /E ends the launcher once the take is saved; a name the store refuses fails the run.
TEST_F(Launcher, RecordsTheSequenceIntoTheServersStore) {
    server.reset();
    const fs::path store = dir / "store";
    StartServer({"--store", store.string()});
    {
        std::ofstream out(dir / "walk.seq");
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        for (int k = 0; k <= 15; ++k)
            out << "SrcLocation\t0\t" << k * 0.1 << "\t" << k * 0.1 << "\t1\t0\n";
    }
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "/F", (dir / "walk.seq").string(),
                                   "/R", "takes\\walk.wav", "/D", "/E"},
                                  Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* name : {"walk.wav", "walk.wav.input0.wav", "walk.wav.path0-0-D.wav"}) {
        const fs::path wave = store / "waves" / "takes" / name;
        ASSERT_TRUE(fs::exists(wave)) << name;
        EXPECT_GT(fs::file_size(wave), 44u * 2) << name; // more than a header
    }
    EXPECT_FALSE(fs::exists("takes"));
}

// Real clicks and keys (xdotool) on the window's menu: File's second recent file opens that
// file, which then goes first; Sequence (reached leftwards from File, past Help) opens with Loop
// checked by its update handler; the client and viewer commands stand enabled on the bar; the
// play-list box reports its open list. The menu is read back from the toolkit's widgets.
TEST_F(Launcher, TheMenuShowsChecksDisabledItemsAndRecentFiles) {
    const std::string a = (dir / "a.seq").string(), b = (dir / "b.seq").string();
    for (const std::string& p : {a, b})
        WriteText(p, "MLSEQv2 2009 MixLane Sequence Format \nSrcAmplitude\t0\t0\t-6\n"
                     "SrcAmplitude\t0\t2\t-3\n");
    fs::create_directories(dir / "cfg" / "Velkor");
    WriteText((dir / "cfg" / "Velkor" / "ZorlaLaunch.ini").string(),
              "[Recent File List]\nFile1=" + a + "\nFile2=" + b + "\n");
    const std::string out = (dir / "out").string();
    const std::string script = WriteText((dir / "s").string(), "dump-menu\n"
                                                               "wait-for 3000 ^b$ 20000\n"
                                                               "wait-for 345 checked 20000\n"
                                                               "dump-menu\n"
                                                               "dump\n"
                                                               "wait 3000\n"
                                                               "dump\n"
                                                               "close\n");
    // The launcher puts itself top-left, so File is near (15, 10); the box is at 100 of 420
    // dialog units across, in the window's last row. The step after each action waits for the
    // script's output that shows it arrived.
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out +
            " &\n"
            "P=$!\n"
            "count() { grep -c \"$1\" " +
            out +
            "; }\n"
            // A drop-down is a window of its own: wait for it before keys go to it.
            "opened() { for i in $(seq 50); do [ $(xdotool search --onlyvisible --pid $P | wc -l) "
            "-ge 2 ] && break; sleep 0.1; done; sleep 0.2; }\n"
            "for i in $(seq 300); do [ \"$(count '^menu of')\" -ge 1 ] && break; sleep 0.1; "
            "done\n"
            "eval $(xdotool search --onlyvisible --name '^Velkor ZorlaLaunch$' "
            "getwindowgeometry --shell)\n"
            "xdotool mousemove 15 10 click 1; opened; xdotool key Down Down Down Return\n"
            "sleep 0.5\n"
            "xdotool mousemove 15 10 click 1; opened; xdotool key Left; sleep 0.3; xdotool key "
            "Left; sleep 0.5\n"
            "xdotool mousemove $((WIDTH - 30)) $((HEIGHT - 5)) click 1\n"
            "for i in $(seq 300); do [ \"$(count '^window')\" -ge 1 ] && break; sleep 0.1; done\n"
            "xdotool mousemove $((WIDTH * 100 / 420)) $((HEIGHT - 15)) click 1\n"
            "for i in $(seq 300); do [ \"$(count '^window')\" -ge 2 ] && break; sleep 0.1; done\n"
            "xdotool key Escape\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    const size_t second = shown.find("menu of", 1);
    ASSERT_NE(second, std::string::npos) << shown;
    // Before any drop-down opened: the template's states and the list read at start.
    EXPECT_NE(shown.find("57616 menu \"&1 " + a + "\"\n57617 menu \"&2 " + b + "\"\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("345 menu \"&Loop\"\n"), std::string::npos) << shown;
    // After: what the update handlers and the load left in the toolkit's menu.
    const std::string after = shown.substr(second, shown.find("end\n", second) - second);
    EXPECT_NE(after.find("separator\n57616 menu \"&1 " + b + "\"\n57617 menu \"&2 " + a +
                         "\"\nseparator\n343 menu \"E&xit\"\n" +
                         "337 bar \"&Pemberlin\"\n336 bar \"&Tarrowind\"\n"
                         "popup \"&Sequence\"\n345 menu \"&Loop\" checked\n346 menu "
                         "\"&Playlist\"\n"),
              std::string::npos)
        << after;
    EXPECT_NE(shown.find("3000.0 \"b\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("3000 combo \"\" sel=0 items=1 dropped\n"), std::string::npos) << shown;
}

// A command on the menu bar itself (337, the scene editor) leaves no empty drop-down open: the
// launcher and the editor are all the program shows, and the keyboard is not held by a menu.
TEST_F(Launcher, ACommandOnTheMenuBarLeavesNoDropDownOpen) {
    const std::string out = (dir / "out").string();
    const std::string script = WriteText((dir / "s").string(), "wait 30000\n");
    const std::string driver = WriteText(
        (dir / "driver").string(),
        ShellEnv() + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out +
            " &\n"
            "P=$!\n"
            "shown() { xdotool search --onlyvisible --pid $P 2>/dev/null | wc -l; }\n"
            "for i in $(seq 300); do [ $(shown) -ge 1 ] && break; sleep 0.1; done\n"
            "sleep 0.5\n"
            // File opens its drop-down; Right moves to the bar's next entry, the editor's command.
            "xdotool mousemove 15 10 click 1\n"
            "for i in $(seq 50); do [ $(shown) -ge 2 ] && break; sleep 0.1; done\n"
            "sleep 0.3; xdotool key Right\n"
            "sleep 2\n"
            "echo \"windows $(shown)\"\n"
            "kill $P; wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    EXPECT_NE(r.out.find("windows 2\n"), std::string::npos) << r.out << r.err;
}

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The rectangle of the driver's output line "NAME X Y W H" after the line "STAGE"; w is 0 when
// there is none.
Rect Shown(const std::string& out, const std::string& stage, const std::string& name) {
    Rect r;
    const size_t at = out.find("\n" + stage + "\n");
    if (at == std::string::npos) return r;
    const size_t line = out.find("\n" + name + " ", at + 1);
    if (line == std::string::npos) return r;
    if (std::sscanf(out.c_str() + line + name.size() + 2, "%d %d %d %d", &r.x, &r.y, &r.w, &r.h) !=
        4)
        r = Rect{};
    return r;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string Text(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

} // namespace

// The X server's own geometries (xdotool): the scene editor stays hidden until command 337; then
// it stands directly below the launcher at its left edge and the view (command 336) beside it,
// none covering another, and both follow the launcher when it is moved, keeping their sizes.
TEST_F(Launcher, TheEditorAndTheViewStandBelowTheLauncherAndFollowIt) {
    const std::string shot = (dir / "windows.png").string();
    const std::string quick = WriteText((dir / "quick").string(), "wait 2500\nclose\n");
    const std::string script = WriteText((dir / "s").string(), "wait 500\nmenu 336\nwait 500\n"
                                                               "menu 337\nwait 600000\n");
    const std::string driver = WriteText(
        (dir / "driver").string(),
        // xdotool's figures of the one shown window of that title: "NAME X Y W H".
        "geom() { W=$(xdotool search --onlyvisible --name \"$2\" | head -1); [ -n \"$W\" ] || "
        "return 1; eval $(xdotool getwindowgeometry --shell $W); echo \"$1 $X $Y $WIDTH $HEIGHT\"; "
        "}\n"
        "shown() { xdotool search --onlyvisible --name \"$1\" | wc -l; }\n"
        "waitfor() { for i in $(seq 300); do [ $(shown \"$1\") -ge 1 ] && return 0; sleep 0.1; "
        "done; return 1; }\n"
        "all() { echo \"$1\"; geom launcher '^Velkor ZorlaLaunch$'; geom editor '^Pemberlin'; "
        "geom viewer '^Velkor Tarrowind'; }\n" +
            ShellEnv() + "LP_NUM_THREADS=0 \"$BIN/ZorlaLaunch\" --ui-script " + quick +
            " >/dev/null 2>&1 &\n"
            "P=$!\n"
            "waitfor '^Velkor ZorlaLaunch$'; sleep 0.5\n"
            "echo \"editors at start $(shown '^Pemberlin')\"\n"
            "wait $P\n" +
            ShellEnv() + "LP_NUM_THREADS=0 \"$BIN/ZorlaLaunch\" --ui-script " + script +
            " >/dev/null 2>&1 &\n"
            "P=$!\n"
            "waitfor '^Velkor Tarrowind' && waitfor '^Pemberlin'; sleep 1\n"
            "all opened\n"
            "xdotool windowmove $(xdotool search --onlyvisible --name '^Velkor ZorlaLaunch$' | "
            "head "
            "-1) 100 50\n"
            "for i in $(seq 100); do all moved | grep -q '^editor 100 ' && break; sleep 0.1; done; "
            "sleep 0.5\n"
            "all moved\n"
            "xdotool windowmove $(xdotool search --onlyvisible --name '^Velkor ZorlaLaunch$' | "
            "head "
            "-1) 0 0\n"
            "sleep 1\n"
            "all back\n"
            "eval $(all back | awk '/^launcher/ {w=$4} /^editor/ {e=$4; h=$5} /^viewer/ {v=$4} "
            "/^launcher/ {l=$5} END {print \"SW=\" (e+v > w ? e+v : w) \" SH=\" (l+h)}')\n"
            "\"$BIN/vkrootshot\" " +
            shot +
            " 0 0 $SW $SH\n"
            // A launcher that ends by a signal leaves its shared objects behind.
            "kill $P; wait $P; rm -f /dev/shm/" +
            Env().at("VK_SHM_PREFIX") +
            "*\n"
            "exit 0\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("editors at start 0\n"), std::string::npos) << r.out;
    Rect first[3];
    for (const char* stage : {"opened", "moved", "back"}) {
        const Rect l = Shown(r.out, stage, "launcher"), e = Shown(r.out, stage, "editor"),
                   v = Shown(r.out, stage, "viewer");
        SCOPED_TRACE(std::string(stage) + ": launcher " + Text(l) + ", editor " + Text(e) +
                     ", view " + Text(v) + "\n" + r.out);
        ASSERT_GT(l.w, 0);
        ASSERT_GT(e.w, 0);
        ASSERT_GT(v.w, 0);
        EXPECT_EQ(l.x, std::string(stage) == "moved" ? 100 : 0);
        EXPECT_EQ(e.x, l.x);
        EXPECT_EQ(e.y, l.y + l.h);
        EXPECT_EQ(v.x, l.x + e.w);
        EXPECT_EQ(v.y, l.y + l.h);
        EXPECT_FALSE(Overlap(l, e));
        EXPECT_FALSE(Overlap(l, v));
        EXPECT_FALSE(Overlap(e, v));
        if (std::string(stage) == "opened") {
            first[0] = l, first[1] = e, first[2] = v;
            // The view fills the launcher's width beside the editor.
            EXPECT_EQ(v.x + v.w, l.x + l.w - 1);
        } else {
            EXPECT_EQ(e.w, first[1].w);
            EXPECT_EQ(e.h, first[1].h);
            EXPECT_EQ(v.w, first[2].w);
            EXPECT_EQ(v.h, first[2].h);
        }
    }
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "ZorlaLaunch.png");
}

namespace {

// The locate_source lines of a journal text, without their stamps.
std::vector<std::string> Locates(const std::string& journal) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(journal))
        if (line.find("\"locate_source\"") != std::string::npos)
            out.push_back(WithoutJournalStamps(line));
    return out;
}

// The first of the lines that contains `text`, or the count of lines.
size_t FirstWith(const std::vector<std::string>& lines, const std::string& text) {
    size_t i = 0;
    while (i < lines.size() && lines[i].find(text) == std::string::npos) ++i;
    return i;
}

} // namespace

TEST_F(Launcher, AnIndependentClientTurnsTheListenerAndPlaysFromATime) {
    // Source 0 moves at 0, 3, 6 and 8 s: the state at 4 s is the one set at 3 s.
    {
        std::ofstream out(dir / "walk.seq");
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        for (int t : {0, 3, 6, 8}) out << "SrcLocation\t0\t" << t << "\t" << t << "\t2\t0\n";
    }
    // The script's pictures tell the client when the window has shown the sequence playing and
    // then its pause (with its seek); the window is dumped then and once it plays again.
    const std::string playing = (dir / "playing.png").string();
    const std::string paused = (dir / "paused.png").string();
    const std::string script = WriteText(
        (dir / "s").string(), "wait-for 3006 Playing 60000\nshot " + playing +
                                  "\nwait-for 3006 Paused|ChangingTime 60000\ndump\nshot " +
                                  paused + "\nwait-for 3006 Playing 60000\ndump\n");
    auto run = std::async(std::launch::async, [&] {
        return RunWindowed({BinDir() + "/ZorlaLaunch", "/F", (dir / "walk.seq").string(), "/L-",
                            "/E", "--ui-script", script},
                           Env());
    });
    ProcessResult py = RunProcess({"/usr/bin/python3", kInterop + "/launcher_impacket_client.py",
                                   "5435", (dir / "j").string(), playing, paused},
                                  {}, std::chrono::seconds(60));
    ProcessResult r = run.get();
    ASSERT_EQ(py.exitCode, 0) << py.out << py.err << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // Paused at 0.5 s, then played again from 4 s: the position jumped.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("3004 static \"0:00 / 0:08\"[^]*3004 static \"0:0[4-7] / 0:08\"")))
        << r.out;

    const std::string journal = Journal();
    const size_t mark = std::stoul(py.out.substr(py.out.find("mark ") + 5));
    ASSERT_LE(mark, journal.size());
    // After the call the 4 s state is there at once, before the 6 s event plays.
    const auto after = Locates(journal.substr(mark));
    const size_t at3 = FirstWith(after, "[3,2,0,"), at6 = FirstWith(after, "[6,2,0,");
    EXPECT_LT(at3, after.size()) << journal.substr(mark);
    EXPECT_LT(at3, at6) << journal.substr(mark);
    EXPECT_EQ(FirstWith(after, "[0,2,0,"), after.size()) << journal.substr(mark);
    // The listener turned to the yaw sent; the NaN one was refused.
    EXPECT_NE(journal.find(",1.25,0,0]"), std::string::npos) << [&] {
        std::string heads;
        for (auto& l : Lines(journal))
            if (l.find("locate_head") != std::string::npos) heads += l + "\n";
        return heads;
    }();
    EXPECT_EQ(journal.find("nan"), std::string::npos);
}

TEST_F(Launcher, JoystickButtonsPlayPlayListEntries) {
    // Two entries told apart by their lengths; source 0 stands at x = 1 in the first, 2 in the
    // second.
    const auto sequence = [&](const char* name, int x, int length) {
        std::ofstream out(dir / name);
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        out << "SrcLocation\t0\t0\t" << x << "\t0\t0\n";
        out << "SrcLocation\t0\t" << length << "\t" << x << ".5\t0\t0\n";
    };
    sequence("a.seq", 1, 20);
    sequence("b.seq", 2, 30);
    std::ofstream(dir / "list.spl") << "a.seq\nb.seq\n";
    // Button 1 (0x01) plays entry 1; button 6 (0x20) then plays entry 0 from its start.
    const std::string buttons =
        WriteText((dir / "buttons").string(), "sleep 1500\npress 1\nsleep 1500\npress 6\n");
    BackgroundProcess stick(
        {BinDir() + "/vkjoystick", (dir / "js0").string(), "--buttons", "6", "--script", buttons});
    ASSERT_TRUE(stick.WaitForOutput("waiting for a reader")) << stick.Err();
    const std::string script =
        WriteText((dir / "s").string(), "wait-for 3006 Playing 60000\n"
                                        "wait-for 3004 ^0:.. / 0:30$ 60000\ndump\n"
                                        "wait-for 3004 ^0:.. / 0:20$ 60000\ndump\n"
                                        "wait-for 3006 Playing 60000\nmenu 343\n");
    auto env = Env();
    env["VK_JOYSTICK_DIR"] = dir.string();
    ProcessResult r = RunWindowed({BinDir() + "/ZorlaLaunch", "/F", (dir / "list.spl").string(),
                                   "/J", "0", "--ui-script", script},
                                  env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("3000 combo \"\" sel=1[^]*3006 static \"Playing\"[^]*"
                                            "3000 combo \"\" sel=0[^]*3006 static \"Playing\"")))
        << r.out;
    // The first entry, then the second, then the first again from its start.
    const auto locates = Locates(Journal());
    std::string order;
    for (const auto& l : locates) {
        const char x = l.find("\"pose\":[1,") != std::string::npos   ? 'a'
                       : l.find("\"pose\":[2,") != std::string::npos ? 'b'
                                                                     : 0;
        if (x && (order.empty() || order.back() != x)) order += x;
    }
    EXPECT_EQ(order, "aba");
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
