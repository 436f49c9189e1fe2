// ZorlaLaunch as its user starts it, against vkrenderd in a network namespace of its own: a
// refused command line starts nothing; a sequence plays in the window and /E ends the program.
#include "BackgroundProcess.h"
#include "GuiProgram.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vktest;

namespace {

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vkzorla-XXXXXX";
        dir = ::mkdtemp(templ);
        server = std::make_unique<BackgroundProcess>(std::vector<std::string>{
            BinDir() + "/vkrenderd", "--tcp", "1", "--journal", (dir / "j").string()});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::map<std::string, std::string> Env() const {
        return {{"VANECOM", "TCP@127.0.0.1$1"},
                {"VK_CONFIG_ROOT", (dir / "cfg").string()},
                {"VK_LED_PORT", "file:" + (dir / "led").string()},
                {"VK_SHM_PREFIX", "vkzorla" + std::to_string(::getpid()) + "_"}};
    }
    std::string Journal() {
        server->Stop();
        return ReadText((dir / "j").string());
    }
    fs::path dir;
    std::unique_ptr<BackgroundProcess> server;
};

} // namespace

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
    if (const char* keep = std::getenv("VK_SCREEN_DIR"))
        fs::copy_file(shot, fs::path(keep) / "ZorlaLaunch.png",
                      fs::copy_options::overwrite_existing);
    std::string journal = Journal();
    size_t locates = 0;
    for (size_t at = 0; (at = journal.find("locate_source", at)) != std::string::npos; ++at)
        ++locates;
    EXPECT_GE(locates, 20u);
    EXPECT_LT(took, 10.0);
    EXPECT_TRUE(fs::exists(dir / "cfg" / "Velkor" / "ZorlaLaunch.ini"));
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
