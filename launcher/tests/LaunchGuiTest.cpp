// ZorlaLaunch as its user starts it, against vkrenderd in a network namespace of its own: a
// refused command line starts nothing; a sequence plays in the window and /E ends the program.
#include "BackgroundProcess.h"
#include "GuiProgram.h"
#include "ProcessRunner.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Status.h"
#include "rpc/Uuid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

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

// Real clicks and keys (xdotool) on the window's menu: File's second recent file opens that
// file, which then goes first; Sequence opens with Loop checked by its update handler; the viewer
// and client commands are disabled; the play-list box reports its open list. The menu is read
// back from the toolkit's widgets.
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
    std::string env;
    for (auto& [name, value] : Env()) env += name + "='" + value + "' ";
    const std::string driver = WriteText(
        (dir / "driver").string(),
        env + "\"$BIN/ZorlaLaunch\" --ui-script " + script + " > " + out +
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
            "xdotool mousemove 15 10 click 1; opened; xdotool key Right; sleep 0.5\n"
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
                         "337 bar \"&Pemberlin\" disabled\n336 bar \"&Tarrowind\" disabled\n"
                         "popup \"&Sequence\"\n345 menu \"&Loop\" checked\n346 menu "
                         "\"&Playlist\"\n"),
              std::string::npos)
        << after;
    EXPECT_NE(shown.find("3000.0 \"b\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("3000 combo \"\" sel=0 items=1 dropped\n"), std::string::npos) << shown;
}

namespace {

// One call of the launcher's interface: its answer, or -1 when it failed.
int32_t LauncherCall(rpc::ClientBinding& c, uint16_t op, int32_t listener, const float* pose,
                     double t) {
    std::vector<uint8_t> in, out;
    rpc::NdrWriter w(in);
    if (op == 0) {
        w.i32(listener);
        w.fixedArray(std::span<const float>(pose, 6));
    } else {
        w.f64(t);
    }
    if (c.Call(op, in, out) != rpc::status::kOk) return -1;
    return rpc::NdrReader(out).i32();
}

} // namespace

TEST_F(Launcher, RemoteProceduresTurnTheListenerAndPlayFromATime) {
    {
        std::ofstream out(dir / "walk.seq");
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        for (int k = 0; k <= 60; ++k)
            out << "SrcLocation\t0\t" << k * 0.1 << "\t" << k * 0.1 << "\t1\t0\n";
    }
    const std::string script = WriteText((dir / "s").string(), "wait 100\n");
    auto run = std::async(std::launch::async, [&] {
        return RunWindowed({BinDir() + "/ZorlaLaunch", "/F", (dir / "walk.seq").string(), "/L-",
                            "/E", "--ui-script", script},
                           Env());
    });
    rpc::ClientBinding client("127.0.0.1", 5435,
                              rpc::MakeSyntax("69eeefad-cec4-47a5-a2fa-94605eb17d1e", 1, 0));
    const float pose[6] = {0, 0, 0, 1.25f, 0, 0};
    int32_t turned = -1;
    for (int i = 0; i < 200 && turned == -1; ++i) {
        turned = LauncherCall(client, 0, 0, pose, 0);
        if (turned == -1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(turned, 1);
    // The server listens before the engine starts with the sequence; turn once it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(LauncherCall(client, 0, 0, pose, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(LauncherCall(client, 1, 0, nullptr, 4.0), 1);
    EXPECT_EQ(LauncherCall(client, 1, 0, nullptr, std::numeric_limits<double>::quiet_NaN()), 0);
    client.Disconnect();
    ProcessResult r = run.get();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string journal = Journal();
    EXPECT_NE(journal.find("\"op\":\"locate_head\""), std::string::npos);
    EXPECT_NE(journal.find(",1.25,0,0]"), std::string::npos) << [&] {
        std::string heads;
        for (auto& l : Lines(journal))
            if (l.find("locate_head") != std::string::npos) heads += l + "\n";
        return heads;
    }();
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
