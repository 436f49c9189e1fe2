#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vktest;

namespace {

std::string folder(const std::string& name) {
    const std::string dir = ::testing::TempDir() + name + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

// A stand-in server that writes its arguments, one a line, to a file.
std::string standin(const std::string& dir) {
    const std::string path = dir + "/server";
    WriteText(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + dir +
                        "/args.tmp\nmv " + dir + "/args.tmp " + dir + "/args\n");
    chmod(path.c_str(), 0755);
    return path;
}

std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadText(path);
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace

TEST(ZetLiteLaunchWindow, ChoosingTheSimulatorStartsTheServerWithItsArguments) {
    const std::string dir = folder("zllgui");
    mkdir((dir + "/ports").c_str(), 0700);
    const std::string shot = dir + "/launch.png";
    const std::string script = WriteText(dir + "/script", "select 1002 4\n"
                                                          "click 1065\n"
                                                          "click 1066\n"
                                                          "key Enter\n"
                                                          "wait-for 2040 -d8\n"
                                                          "dump\n"
                                                          "shot " +
                                                              shot +
                                                              "\n"
                                                              "close\n");
    ProcessResult r =
        RunWindowed({BinDir() + "/ZetLiteLaunch", "--server", standin(dir), "--ui-script", script},
                    {{"VK_COMPORT_DIR", dir + "/ports"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(waitForFile(dir + "/args"), "-d8\n-pU\n-w1\n-s2\n-c3\n");
    EXPECT_NE(r.out.find("2040 static \"" + dir + "/server -d8 -pU -w1 -s2 -c3\""),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
}

TEST(ZetLiteLaunchWindow, ADumpShowsTheStartState) {
    const std::string dir = folder("zlldump");
    ProcessResult r =
        RunWindowed({BinDir() + "/ZetLiteLaunch", "--ui-dump"}, {{"VK_COMPORT_DIR", dir}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("window 102 \"ZetLiteLaunch\"\n"), std::string::npos);
    EXPECT_NE(r.out.find("1002 combo \"\" sel=3 items=9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1019 button \"Monitor\"\n"), std::string::npos);
}

// With the tracking server built: the launcher starts it for the simulator and the server
// publishes on shared-memory slot 1 (device 0), as trakpeek sees.
TEST(ZetLiteLaunchWindow, TheLaunchedSimulatorPublishes) {
    const char* given = std::getenv("VKZET_LT");
    const std::string server = given && *given ? given : BinDir() + "/VkZET_LT";
    if (access(server.c_str(), X_OK) != 0) GTEST_SKIP() << "no tracking server at " << server;
    const std::string dir = folder("zllsim");
    mkdir((dir + "/ports").c_str(), 0700);
    const std::string prefix = "zllsim" + std::to_string(getpid()) + "_";
    // The server under a wrapper that leaves its process id, so that the test can end it.
    const std::string wrapper = dir + "/server";
    WriteText(wrapper, "#!/bin/sh\necho $$ > " + dir + "/server.pid\nexec " + server +
                           " \"$@\" > " + dir + "/server.out 2>&1\n");
    chmod(wrapper.c_str(), 0755);
    const std::string script =
        WriteText(dir + "/script", "select 1002 4\nclick 1\nwait-for 2040 -d8\nclose\n");
    const std::map<std::string, std::string> env = {{"VK_COMPORT_DIR", dir + "/ports"},
                                                    {"VK_SHM_PREFIX", prefix}};
    ProcessResult r =
        RunWindowed({BinDir() + "/ZetLiteLaunch", "--server", wrapper, "--ui-script", script}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int pid = std::atoi(waitForFile(dir + "/server.pid").c_str());
    ASSERT_GT(pid, 0);
    ProcessResult peek =
        RunProcess({BinDir() + "/trakpeek", "-d", "0", "-b", "0", "-f", "3", "-w", "3000"},
                   {{"VK_SHM_PREFIX", prefix}});
    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    EXPECT_NE(peek.out.find("active 1"), std::string::npos) << peek.out << peek.err;
    EXPECT_NE(peek.out.find("frame "), std::string::npos) << peek.out;
    EXPECT_NE(ReadText(dir + "/server.out").find("VkTraject Simulator"), std::string::npos);
}

// A real pointer click (xdotool through the X server) on the Launch button reaches the model.
TEST(ZetLiteLaunchWindow, ARealClickOnLaunchStartsTheServer) {
    const std::string dir = folder("zllclick");
    mkdir((dir + "/ports").c_str(), 0700);
    const std::string script =
        WriteText(dir + "/script", "dump\nwait-for 2040 ^/.*-d6 15000\ndump\nclose\n");
    // Launch is at (109, 352) size 45 x 14 dialog units; its middle in pixels comes from the
    // window's size, 161 x 370 units. The click waits for the first dump: the window is laid
    // out and its loop runs.
    const std::string driver = WriteText(
        dir + "/driver",
        "\"$BIN/ZetLiteLaunch\" --ui-pos 0,0 --server " + standin(dir) + " --ui-script " + script +
            " > " + dir +
            "/out &\n"
            "for i in $(seq 100); do w=$(xdotool search --onlyvisible --name '^ZetLiteLaunch$' "
            "| head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n" +
            ShellWaitFor(dir + "/out", "^window ") +
            "eval $(xdotool getwindowgeometry --shell $w)\n"
            "xdotool mousemove $((WIDTH * 131 / 161)) $((HEIGHT * 359 / 370)) "
            "click 1\n"
            "wait\n");
    ProcessResult r = RunOnOneDisplay(driver, {{"VK_COMPORT_DIR", dir + "/ports"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(waitForFile(dir + "/args"), "-d6\n-pU\n-w1\n-s1\n-c3\n") << ReadText(dir + "/out");
}

// "Monitor" finds the running monitor's window by its title and moves it to the launcher's
// right edge.
TEST(ZetLiteLaunchWindow, MonitorMovesTheRunningMonitorBesideTheLauncher) {
    const std::string dir = folder("zllmon");
    mkdir((dir + "/ports").c_str(), 0700);
    const std::string monitorScript = WriteText(dir + "/monitor", "wait 10000\nclose\n");
    // The launcher dumps its window once it has moved the monitor; the geometry is read then.
    const std::string launchScript =
        WriteText(dir + "/launch", "wait 1500\nclick 1019\ndump\nwait 3000\nclose\n");
    const std::string driver =
        WriteText(dir + "/driver",
                  "\"$BIN/ZETMonitor\" --ui-pos 400,300 --ui-script " + monitorScript +
                      " &\n"
                      "for i in $(seq 300); do xdotool search --onlyvisible --name "
                      "'^VkZETMonitor$' >/dev/null && break; sleep 0.1; done\n"
                      "\"$BIN/ZetLiteLaunch\" --ui-pos 20,10 --monitor false --ui-script " +
                      launchScript + " > " + dir + "/launch.out &\n" +
                      ShellWaitFor(dir + "/launch.out", "^window ") +
                      "l=$(xdotool search --onlyvisible --name '^ZetLiteLaunch$' | head -1)\n"
                      "m=$(xdotool search --onlyvisible --name '^VkZETMonitor$' | head -1)\n"
                      "xdotool getwindowgeometry --shell $l | sed 's/^/L/'\n"
                      "xdotool getwindowgeometry --shell $m | sed 's/^/M/'\n"
                      "wait\n");
    ProcessResult r =
        RunOnOneDisplay(driver, {{"VK_COMPORT_DIR", dir + "/ports"},
                                 {"VK_SHM_PREFIX", "zllmon" + std::to_string(getpid())}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, int> g;
    for (const std::string& line : Lines(r.out)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    ASSERT_TRUE(g.count("LX") && g.count("MX")) << r.out << r.err;
    EXPECT_EQ(g["MX"], g["LX"] + g["LWIDTH"]) << r.out;
    EXPECT_EQ(g["MY"], g["LY"]) << r.out;
}

// The chosen shared-memory slot stays in full view in the toolkit's list: at start, and after a
// port whose rule scrolls the list to its top.
TEST(ZetLiteLaunchWindow, TheChosenSlotStaysInView) {
    const std::string dir = folder("zllslot");
    mkdir((dir + "/ports").c_str(), 0700);
    // no serial ports: USB (scrolls to row 15) and Ethernet (to row 0)
    const std::string script = WriteText(dir + "/script", "wait-shown 1012 top=[0-9] 10000\n"
                                                          "dump-widget 1012\n"
                                                          "select 1006 1\n"
                                                          "wait 200\n"
                                                          "dump-widget 1012\n"
                                                          "dump\n"
                                                          "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ZetLiteLaunch", "--ui-script", script},
                                  {{"VK_COMPORT_DIR", dir + "/ports"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    size_t at = 0;
    for (const char* when : {"at start", "after Ethernet"}) {
        at = r.out.find("shown 1012 listbox ", at);
        ASSERT_NE(at, std::string::npos) << when << "\n" << r.out;
        int sel = -1, top = -1, bottom = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "shown 1012 listbox sel=%d top=%d bottom=%d",
                              &sel, &top, &bottom),
                  3)
            << r.out;
        EXPECT_EQ(sel, 15) << when;
        EXPECT_LE(top, 15) << when << "\n" << r.out;
        EXPECT_GE(bottom, 15) << when << "\n" << r.out;
        // and in full: its pixel rows lie within the part of the list that is shown
        int scroll = -1, page = -1, row = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find(" scroll=", at),
                              " scroll=%d page=%d row=%d", &scroll, &page, &row),
                  3)
            << r.out;
        EXPECT_LE(scroll, 15 * row) << when << "\n" << r.out;
        EXPECT_LE(16 * row, scroll + page) << when << "\n" << r.out;
        ++at;
    }
    EXPECT_NE(r.out.find("2040 static \"Port Selected 1 = 65537\""), std::string::npos) << r.out;
}

// Each secondary window opens and closes again, and the program then ends cleanly. (The About
// box's folder chooser is left to the file dialog tests.)
TEST(ZetLiteLaunchWindow, OpensEachDialogAndEndsCleanly) {
    const std::string dir = folder("zllround");
    const std::string script =
        WriteText(dir + "/script",
                  VisitScript({{"sys 16", "^About.ZetLiteLaunch$", "click 1"}}, "^ZetLiteLaunch$"));
    ProcessResult r = RunWindowed({BinDir() + "/ZetLiteLaunch", "--ui-script", script},
                                  {{"VK_COMPORT_DIR", dir}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}
