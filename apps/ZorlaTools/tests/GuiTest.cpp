// ZorlaTools as its user runs it, on a virtual display, against vkrenderd in a network namespace
// of its own: it connects over TCP, shows the server's waves and plays one.
#include "GuiProgram.h"
#include "ServerFixture.h"

#include <cstdlib>

using namespace zorlatest;

namespace {

class ZorlaToolsProgram : public ServerTest {};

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
                                                "click 32779\n"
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

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
