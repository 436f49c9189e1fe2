// The wall sheet as real windows under X on vkrenderd in the test's own network namespace: the
// wall list with three walls, the cube made from its page, then the list showing its six walls.
#include "BackgroundProcess.h"
#include "GuiProgram.h"

#include <gtest/gtest.h>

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
                                                               "shot " +
                                                                   listShot +
                                                                   "\n"
                                                                   "select 12320 1\n"
                                                                   "click 1409\n"
                                                                   "dump\n"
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

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
