#include "BackgroundProcess.h"
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vktest;

// A real window under X: trakpub publishes on device 3, bin 2, station 1; the script selects
// it, logs some frames, changes station and bin and takes a picture.
TEST(ZetMonitorWindow, ShowsLogsAndPicturesAPublishedStation) {
    const std::string dir = ::testing::TempDir() + "zmgui" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const std::string prefix = "zmgui" + std::to_string(getpid()) + "_";
    BackgroundProcess pub({BinDir() + "/trakpub", "-d", "3", "-b", "2", "-s", "1", "-r", "50", "-t",
                           "60", "-p", "1.5,2.5,3.5,0.1,0.2,0.3", "-D", "gui publisher"},
                          {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(pub.WaitForOutput("ready"));
    const std::string shot = dir + "/monitor.png";
    const std::string script = WriteText(dir + "/script", R"(
select 1006 3
wait 300
select 1010 2
select 1005 1
wait-for 1040 ZET connected. 10000
click 1048
click 1059
choose )" + dir + R"(/any.log
wait-for 1800 1\.500
dump
click 1056
wait 600
click 1056
select 1005 0
select 1010 0
wait 200
dump
shot )" + shot + R"(
close
)");
    ProcessResult r =
        RunWindowed({BinDir() + "/ZETMonitor", "--ui-script", script}, {{"VK_SHM_PREFIX", prefix}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    auto has = [&](const std::string& line) {
        return std::find(out.begin(), out.end(), line) != out.end();
    };
    EXPECT_TRUE(has("1800 static \"   1.500\"")) << r.out;
    EXPECT_TRUE(has("1801 static \"   2.500\""));
    EXPECT_TRUE(has("1802 static \"   3.500\""));
    EXPECT_TRUE(has("1803 static \"   5.730\""));
    EXPECT_TRUE(has("1911 static \"gui publisher\""));
    EXPECT_TRUE(has("1043 static \"1\"")); // bin 0 after the change
    EXPECT_TRUE(has("1044 static \"1\""));
    // The log: one file named by the monitor in the chosen folder, one CR LF a line.
    std::string log;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("TrkLog", 0) == 0) log = dir + "/" + e->d_name;
        closedir(d);
    }
    ASSERT_FALSE(log.empty());
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("\r\r"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    const std::vector<std::string> lines = Lines(text); // without their line ends
    ASSERT_GE(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0].rfind("!Tracker Log - Y", 0), 0u);
    EXPECT_EQ(lines[1], "TIME DFC EULR ");
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("5.729578    11.459156    17.188734"), std::string::npos)
            << lines[i];
    }
    int w = 0, h = 0;
    EXPECT_TRUE(PictureIsNotBlank(shot, &w, &h));
    EXPECT_GT(w, 300);
    EXPECT_GT(h, 250);
}

namespace {

// "X Y W H" after "at=" in the line of the output that begins with head.
std::vector<int> RectAfter(const std::string& out, const std::string& head,
                           const std::string& key = "at=") {
    const size_t line = out.find(head);
    if (line == std::string::npos) return {};
    const size_t at = out.find(key, line);
    if (at == std::string::npos) return {};
    std::vector<int> v(4);
    const char* format = key == "at=" ? "%d,%d,%d,%d" : "%d %d %d %d";
    if (std::sscanf(out.c_str() + at + key.size(), format, &v[0], &v[1], &v[2], &v[3]) != 4)
        return {};
    return v;
}

} // namespace

// The bin and period lists are one row high: each shows a scroll bar that a real click moves,
// and neither covers the other or the client rate below them. At start the period list is
// scrolled to a whole row, its chosen "100", with no part of "Sync" above it.
TEST(ZetMonitorWindow, TheOneRowListsScrollWithTheirBars) {
    const std::string dir = ::testing::TempDir() + "zmlists" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const std::string out = dir + "/out";
    const std::string script = WriteText(dir + "/script", "dump-widget 1010\n"
                                                          "dump-shown 1049\n"
                                                          "dump-shown 1058\n"
                                                          "dump-shown 1059\n"
                                                          "wait-shown 1011 row=[1-9] 20000\n"
                                                          "dump-widget 1011\n"
                                                          "wait-shown 1011 top=[3-9] 20000\n"
                                                          "dump-widget 1011\n"
                                                          "close\n");
    // clicks on the lower end of the period list's bar until the list has moved
    const std::string driver = WriteText(
        dir + "/driver",
        "VK_SHM_PREFIX=zmlists_ \"$BIN/ZETMonitor\" --ui-pos 0,0 --ui-script " + script + " > " +
            out +
            " &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^shown 1011 ") + "set -- $(grep '^shown 1011 ' " + out +
            " | head -1 | sed 's/.*at=//; s/,/ /g')\n"
            "for i in $(seq 50); do xdotool mousemove $(($1 + $3 - 4)) $(($2 + $4 - 6)) click 1; "
            "sleep 0.2; [ $(grep -c '^shown 1011 ' " +
            out +
            ") -ge 2 ] && break; done\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    const std::vector<int> bin = RectAfter(shown, "shown 1010 listbox"),
                           period = RectAfter(shown, "shown 1011 listbox"),
                           rate = RectAfter(shown, "shown 1049 static", " at ");
    ASSERT_EQ(bin.size(), 4u) << shown;
    ASSERT_EQ(period.size(), 4u) << shown;
    ASSERT_EQ(rate.size(), 4u) << shown;
    EXPECT_LE(bin[1] + bin[3], period[1]) << shown;
    EXPECT_LE(period[1] + period[3], rate[1]) << shown;
    // the "Auto" toggle is a button of its template's size beside "File", not over it
    const std::vector<int> autoButton = RectAfter(shown, "shown 1058 check", " at "),
                           fileButton = RectAfter(shown, "shown 1059 button", " at ");
    ASSERT_EQ(autoButton.size(), 4u) << shown;
    ASSERT_EQ(fileButton.size(), 4u) << shown;
    EXPECT_LE(autoButton[0] + autoButton[2], fileButton[0]) << shown;
    EXPECT_EQ(autoButton[3], fileButton[3]) << shown;
    EXPECT_NE(shown.find("shown 1010 listbox sel=0 top=0 bottom="), std::string::npos) << shown;
    EXPECT_NE(shown.find(" bar=1 at=" + std::to_string(bin[0])), std::string::npos) << shown;
    const size_t start = shown.find("shown 1011 listbox");
    ASSERT_NE(start, std::string::npos) << shown;
    int sel = -1, scroll = -1, page = -1, row = -1;
    ASSERT_EQ(std::sscanf(shown.c_str() + start, "shown 1011 listbox sel=%d", &sel), 1) << shown;
    ASSERT_EQ(std::sscanf(shown.c_str() + shown.find(" scroll=", start),
                          " scroll=%d page=%d row=%d", &scroll, &page, &row),
              3)
        << shown;
    ASSERT_GT(row, 0) << shown;
    EXPECT_EQ(sel, 1) << shown;
    EXPECT_EQ(scroll % row, 0) << shown;
    EXPECT_LE(scroll, sel * row) << shown;
    EXPECT_LE((sel + 1) * row, scroll + page) << shown;
    const size_t moved = shown.rfind("shown 1011 listbox");
    ASSERT_NE(moved, std::string::npos);
    int top = -1;
    std::sscanf(shown.c_str() + shown.find("top=", moved) + 4, "%d", &top);
    EXPECT_GE(top, 3) << shown; // the click paged down
    EXPECT_NE(shown.find("bar=1", moved), std::string::npos) << shown;
}

// Each secondary window opens and closes again, and the program then ends cleanly. (The log
// file's chooser is left to the file dialog tests.)
TEST(ZetMonitorWindow, OpensEachDialogAndEndsCleanly) {
    const std::string dir = ::testing::TempDir() + "zmround" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const std::string script =
        WriteText(dir + "/script",
                  VisitScript({{"sys 16", "^About.VkZET.Monitor$", "click 1"}}, "^VkZETMonitor$"));
    ProcessResult r = RunWindowed({BinDir() + "/ZETMonitor", "--ui-script", script},
                                  {{"VK_SHM_PREFIX", "zmround_"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}
