// The wall sheet as real windows under X on vkrenderd in the test's own network namespace: the
// wall list with three walls, the cube made from its page, then the list showing its six walls.
#include "BackgroundProcess.h"
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace vktest;
namespace fs = std::filesystem;

TEST(WallSheetGui, ListPageThenCubePageMakingSixWalls) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vkwallgui" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string journal = (dir / "j").string();
    BackgroundProcess server({BinDir() + "/vkrenderd", "--tcp", "1", "--journal", journal});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
    const std::string cubeShot = (dir / "cube.png").string();
    const std::string listShot = (dir / "list.png").string();
    const std::string script = WriteText((dir / "s").string(), "rclick 1427 2\n"
                                                               "dump\n"
                                                               "dump-layout\n"
                                                               "shot " +
                                                                   listShot +
                                                                   "\n"
                                                                   "select 12320 1\n"
                                                                   "click 1409\n"
                                                                   "dump\n"
                                                                   "dump-layout\n"
                                                                   "shot " +
                                                                   cubeShot +
                                                                   "\n"
                                                                   "select 12320 0\n"
                                                                   "wait 700\n"
                                                                   "dump\n"
                                                                   "key Escape\n");
    ProcessResult r =
        RunWindowed({BinDir() + "/wall_sheet_demo", "--ui-script", script, "--walls", "3"},
                    {{"VANECOM", "TCP@127.0.0.1$1"}});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string& out = r.out;
    EXPECT_EQ(LayoutFaults(out), "") << "layout faults";
    const size_t cubePage = out.find("page \"Cube\"");
    const size_t list = out.find("page \"Walls\"", cubePage);
    ASSERT_NE(list, std::string::npos) << out;
    // Three walls on three tabs, the third chosen by its right click.
    const std::string first = out.substr(0, cubePage);
    EXPECT_NE(first.find("\"Wall 3\""), std::string::npos) << first;
    EXPECT_EQ(first.find("\"Wall 4\""), std::string::npos) << first;
    EXPECT_NE(out.find("1409 check \"Cube Enable\" check=1"), std::string::npos) << out;
    EXPECT_NE(out.find("\"4.00\""), std::string::npos) << out; // a side of the cube
    EXPECT_NE(out.find("\"Wall 6\"", list), std::string::npos) << out;
    // The six walls reached the server.
    EXPECT_FALSE(WaitForFileLine(journal, "\"kind\":15", std::chrono::seconds(5)).empty());
    EXPECT_TRUE(PictureIsNotBlank(cubeShot));
    EXPECT_TRUE(PictureIsNotBlank(listShot));
    KeepScreen(cubeShot, "WallCube.png");
    KeepScreen(listShot, "WallList.png");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Linking walls with real right clicks on their tabs: the first and the third wall linked, the
// second chosen by a left click; a Z typed into the second wall's field and a drag of the upright
// gain slider upward move all three and make them louder. The toolkit's tabs show the linked
// walls highlighted.
TEST(WallSheetGui, RightClicksLinkWallsAndAnEditMovesThemAll) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vkwalllink" + std::to_string(getpid()));
    fs::create_directories(dir);
    BackgroundProcess server({BinDir() + "/vkrenderd", "--tcp", "1"});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
    const std::string out = (dir / "out").string();
    const std::string script = WriteText((dir / "s").string(), "dump-shown 1427\n"
                                                               "wait-sel 1427 1 30000\n"
                                                               "dump-shown 1427\n"
                                                               "dump-shown 1415\n"
                                                               "dump-shown 1425\n"
                                                               "wait-sel 1427 0 30000\n"
                                                               "dump\n"
                                                               "wait-sel 1427 2 30000\n"
                                                               "dump\n"
                                                               "wait-sel 1427 1 30000\n"
                                                               "dump\n"
                                                               "key Escape\n");
    auto tab = [&](int i, int button) {
        return "set -- $(grep '^1427\\." + std::to_string(i) + " ' " + out +
               " | head -1)\nxdotool mousemove $(($2 + $4 / 2)) $(($3 + $5 / 2)) click " +
               std::to_string(button) + "\nsleep 0.2\n";
    };
    // Waits until the script has dumped the window n times (it saw the n-th wall chosen).
    auto dumped = [&](int n) {
        return "for i in $(seq 300); do [ $(grep -c '^1427 tab ' " + out + ") -ge " +
               std::to_string(n) + " ] && break; sleep 0.1; done\n";
    };
    const std::string driver = WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/wall_sheet_demo\" --walls 3 --ui-script " + script +
            " > " + out + " &\nP=$!\n" + vktest::ShellWaitFor(out, "^1427\\.2 ") + tab(0, 3) +
            tab(2, 3) + tab(1, 1) + vktest::ShellWaitFor(out, "^shown 1415 ") +
            "set -- $(grep '^shown 1415 ' " + out +
            ")\n"
            "xdotool mousemove $(($6 + $8 / 3)) $(($7 + $9 / 2)) click 1\n"
            "sleep 0.3; xdotool key ctrl+a; xdotool type 2.5; xdotool key Return; sleep 0.3\n"
            // The gain's thumb (0 dB: 30 of 0..100 from the top), 15 pixels upward.
            "set -- $(grep '^shown 1425 ' " +
            out +
            ")\n"
            "X=$(($6 + $8 / 2)); Y=$(($7 + 10 + ($9 - 20) * 30 / 100))\n"
            "xdotool mousemove $X $Y mousedown 1\n"
            "for d in 3 6 9 12 15; do xdotool mousemove $X $((Y - d)); sleep 0.05; done\n"
            "xdotool mouseup 1; sleep 0.3\n" +
            tab(0, 1) + dumped(1) + tab(2, 1) + dumped(2) + tab(1, 1) + "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    // The toolkit's tabs: the first and third highlighted, the second chosen.
    const size_t linked = shown.find("shown 1427 tab sel=1 ");
    ASSERT_NE(linked, std::string::npos) << shown;
    const std::string rows = shown.substr(linked, shown.find("shown 1415") - linked);
    EXPECT_NE(rows.find("1427.0 "), std::string::npos) << rows;
    for (int i : {0, 2}) {
        const size_t row = rows.find("1427." + std::to_string(i) + " ");
        ASSERT_NE(row, std::string::npos) << rows;
        EXPECT_NE(rows.substr(row, rows.find('\n', row) - row).find(" highlighted"),
                  std::string::npos)
            << rows;
    }
    const size_t second = rows.find("1427.1 ");
    ASSERT_NE(second, std::string::npos) << rows;
    EXPECT_EQ(rows.substr(second, rows.find('\n', second) - second).find(" highlighted"),
              std::string::npos)
        << rows;
    // The gain slider stands upright.
    int x = 0, y = 0, w = 0, h = 0;
    const size_t slider = shown.find("shown 1425 trackbar");
    ASSERT_NE(slider, std::string::npos) << shown;
    ASSERT_EQ(
        std::sscanf(shown.c_str() + shown.find(" at ", slider), " at %d %d %d %d", &x, &y, &w, &h),
        4);
    EXPECT_GT(h, 2 * w) << shown;
    // Each wall, shown in turn, stands at the Z typed once and is louder than 0 dB.
    size_t at = linked;
    for (int wall : {0, 2, 1}) {
        at = shown.find("1427 tab \"\" sel=" + std::to_string(wall), at);
        ASSERT_NE(at, std::string::npos) << wall << shown;
        const size_t z = shown.find("\n1415 custom ", at);
        ASSERT_NE(z, std::string::npos) << shown;
        EXPECT_EQ(shown.compare(z + 13, 6, "\"2.50\""), 0) << wall << shown.substr(z, 40);
        const size_t gain = shown.find("\n1426 static \"", at);
        ASSERT_NE(gain, std::string::npos) << shown;
        EXPECT_GT(std::atof(shown.c_str() + gain + 14), 5.0) << wall << shown.substr(gain, 30);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
