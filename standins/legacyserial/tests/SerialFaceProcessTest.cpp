// vkrenderd's legacy serial face on a pty linked as COM3, driven by vkcall through the client
// library's legacy serial transport (VANECOM=3@1152). Each test runs in a network namespace of
// its own, as vkrenderd also listens on its fixed TCP port.
#include "BackgroundProcess.h"
#include "LegacyLink.h"
#include "ProcessRunner.h"
#include "QsaVane232.h"
#include "SoundFile.h"
#include "SoundTestTools.h"
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class SerialFace : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkcomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/journal.jsonl";
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {vktest::BinDir() + "/vkrenderd", "--serial",
                                         "pty:" + dir + "/COM3", "--journal", log};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server = std::make_unique<vktest::BackgroundProcess>(argv);
        ASSERT_TRUE(server->WaitForOutput("vkrenderd: serial on " + dir + "/COM3"))
            << server->Out() << server->Err();
    }
    vktest::ProcessResult vkcall(std::vector<std::string> args,
                                 const std::string& vanecom = "3@1152") {
        args.insert(args.begin(), vktest::BinDir() + "/vkcall");
        return vktest::RunProcess(args, {{"VANECOM", vanecom}, {"VK_COMPORT_DIR", dir}});
    }
    std::string logText() {
        std::ifstream f(log);
        std::string text;
        for (std::string line; std::getline(f, line);)
            text += vktest::WithoutJournalStamps(line) + "\n";
        return text;
    }

    std::string dir, log;
    std::unique_ptr<vktest::BackgroundProcess> server;
};

TEST_F(SerialFace, TestAndInitThroughVkcall) {
    start();
    auto r = vkcall({"test_avane", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    r = vkcall({"init", "12", "0", "2", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    r = vkcall({"test_avane", "0"}, "COM3@1152");
    EXPECT_EQ(r.out, "1\n") << "with the COM prefix: " << r.err;
    EXPECT_EQ(server->Stop(), 0);
    const std::string text = logText();
    EXPECT_NE(text.find(R"({"face":"serial","op":"test_avane","bytes":"FD 4A 20 41 42 43)"),
              std::string::npos)
        << text;
    // a new process starts with client number 0
    EXPECT_NE(text.find(R"({"face":"serial","op":"init","bytes":"C0 0C 00 02 00 00 00"})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"face":"serial","op":"skip","bytes":"04"})"), std::string::npos)
        << "every byte received is logged";
}

// The number vkcall prints for a wave opened on this transport names it in later lines.
TEST_F(SerialFace, VkcallWaveNumbersNameTheirWaves) {
    start();
    std::ofstream(dir + "/calls") << "init 12 0 2 0\nopen_wave test\\pinknoise.wav 0\n"
                                  << "open_wave test\\pinknoise.wav 0\nctrl_wave 0 1 6\n"
                                  << "ctrl_wave 0 2 6\nclose_wave 2\nclose_wave 1\n";
    auto r = vkcall({"-f", dir + "/calls"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string l; std::getline(out, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[3], "2");
}

TEST_F(SerialFace, SilentPeerTimesOutWithinTheBound) {
    start({"--fault", "silent"});
    const auto t0 = Clock::now();
    auto r = vkcall({"test_avane", "0"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    EXPECT_EQ(r.out, "-256\n") << r.err;
    // the reply wait is 4000 ms; the process start and exit take the rest
    EXPECT_GE(ms.count(), 4000);
    EXPECT_LT(ms.count(), 9000);
}

TEST_F(SerialFace, ASecondProcessCannotOpenAHeldPort) {
    start();
    vkplatform::SerialDevice holder;
    setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    ASSERT_EQ(holder.Open("COM3"), vkplatform::SerialError::Success);
    unsetenv("VK_COMPORT_DIR");
    auto r = vkcall({"test_avane", "0"});
    EXPECT_EQ(r.out, "-1\n") << r.err;
    holder.Close();
    r = vkcall({"test_avane", "0"});
    EXPECT_EQ(r.out, "1\n") << r.err;
}

TEST_F(SerialFace, FaultsOfTheServer) {
    start({"--fault", "wrong-id", "--fault-count", "1"});
    auto r = vkcall({"init", "12", "0", "2", "0"});
    EXPECT_EQ(r.out, "-6\n") << "a reply for another head: " << r.err;
    r = vkcall({"init", "12", "0", "2", "0"});
    EXPECT_EQ(r.out, "2\n") << r.err;
}

// The client's end of the port, raw and non-blocking, as a peer that does as it likes.
int openRaw(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct termios t;
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Writes all of `bytes` unless the line takes nothing for a second; the count written.
size_t writeSome(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
    }
    return done;
}

long rssKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A line of random bytes: the server keeps only what a frame needs, not every frame it saw.
TEST_F(SerialFace, RandomBytesDoNotAccumulate) {
    start();
    int fd = openRaw(dir + "/COM3");
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::thread drain([&] { // the replies are read, so the server never waits on the line
        char b[4096];
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) (void)!::read(fd, b, sizeof b);
        }
    });
    const long before = rssKb(server->Pid());
    std::mt19937 rng(7);
    std::string noise(4 << 20, '\0');
    for (char& c : noise) c = char(rng());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(writeSome(fd, noise), noise.size());
    // zeros end whatever counted frame is open; the marker is a frame no noise makes
    EXPECT_GT(
        writeSome(fd, std::string(600, '\0') + "\xA5\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B"),
        0u);
    EXPECT_NE(vktest::WaitForFileLine(log, "A5 01 02 03 04 05 06 07 08 09 0A 0B",
                                      std::chrono::seconds(60)),
              "");
    const long grown = rssKb(server->Pid()) - before;
    done = true;
    drain.join();
    ::close(fd);
    // long frames are cut in the journal: a line stays at a few hundred bytes
    size_t longest = 0;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 1000u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // resident size is theirs
    EXPECT_LT(grown, 16 * 1024) << "kB kept after 16 MiB of random bytes";
#else
    (void)grown;
#endif
}

// A peer that writes and never reads: its replies are dropped with the line reset once they
// cannot be written, and the next client gets its own answers only.
TEST_F(SerialFace, PeerThatNeverReadsLosesOnlyItsOwnReplies) {
    start();
    int fd = openRaw(dir + "/COM3");
    ASSERT_GE(fd, 0);
    std::string requests;
    for (int i = 0; i < 100000; ++i) requests += "\xA6\x00"; // get_clock, answered each time
    writeSome(fd, requests);
    EXPECT_NE(vktest::WaitForFileLine(log, "\"op\":\"reset\""), "");
    ::close(fd);
    // once the line is quiet (the journal no longer grows for longer than the 500 ms a reply
    // may wait before the line is flushed, which would take the next client's request too),
    // the next client is answered
    auto size = [&] { return std::filesystem::file_size(log); };
    for (int i = 0; i < 60; ++i) {
        auto was = size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        if (size() == was) break;
    }
    auto r = vkcall({"test_avane", "0"});
    EXPECT_EQ(r.out, "1\n") << r.err;
    r = vkcall({"init", "12", "0", "2", "0"});
    EXPECT_EQ(r.out, "2\n") << r.err;
}

// Polls until `done` holds; the server renders in real time.
bool eventually(const std::function<bool()>& done) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A legacy client is heard: a wave and a live input on sources to the listener's left reach
// the renderer, the levels read over the line are the renderer's, and the listener's mix in
// the output folder is louder on the left.
TEST_F(SerialFace, LegacyClientIsRenderedToTheOutputFolder) {
    start({"--out", dir + "/out", "--store", dir + "/store"});
    setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    setenv("VANECOM", "3@1152", 1);
    LegacyLink link;
    QsaVane232 c{link};
    ASSERT_EQ(c.init(12, 0, 4, 0), 4);
    EXPECT_EQ(c.query_head(0, 22, 1, nullptr), 2) << "the renderer's sinks";
    EXPECT_EQ(c.open_wave("test\\nothing-here.wav", 0), nullptr);
    QsaWaveHandle* wave = c.open_wave("test\\pinknoise.wav", 0);
    ASSERT_NE(wave, nullptr);
    const float left[6] = {0, 2, 0, 0, 0, 0}; // +90 degrees
    ASSERT_EQ(c.locate_source(0, left), 1);
    ASSERT_EQ(c.locate_source(1, left), 1);
    EXPECT_EQ(c.ctrl_wave(0, wave, 6, nullptr), 1);
    EXPECT_EQ(c.update_audio(), 1);
    EXPECT_EQ(c.ctrl_wave(0, wave, 8, nullptr), 6) << "playing, looping";
    EXPECT_EQ(c.ctrl_wave(0, wave, 12, nullptr), 1);
    EXPECT_EQ(wave->real20, 48000.0f);

    float level = -120;
    ASSERT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level > -60; }))
        << level;
    // the sink levels cover the last 100 ms: wait until two readings 150 ms apart agree
    float sinks[2] = {0, 0}, before[2] = {0, 0};
    ASSERT_TRUE(eventually([&] {
        if (c.query_head(0, 23, 2, before) != 2) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return c.query_head(0, 23, 2, sinks) == 2 && sinks[0] > sinks[1] + 6 &&
               std::fabs(sinks[0] - before[0]) < 1.5f;
    })) << sinks[0]
        << " " << sinks[1];
    // the listener's gain, a compact real on the line
    float gain = -40;
    EXPECT_EQ(c.define_head(0, 11, 1, &gain), 1);
    float lowered[2] = {0, 0};
    EXPECT_TRUE(eventually([&] {
        return c.query_head(0, 23, 2, lowered) == 2 && lowered[0] < sinks[0] - 30;
    })) << lowered[0];
    gain = 0;
    EXPECT_EQ(c.define_head(0, 11, 1, &gain), 1);
    EXPECT_EQ(c.ctrl_wave(0, wave, 7, nullptr), 1);
    EXPECT_EQ(c.ctrl_wave(0, wave, 8, nullptr), 0);
    EXPECT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level == -120; }))
        << level;

    // live input channel 1 on source 1
    ASSERT_EQ(c.select_source(1, 1), 1);
    EXPECT_TRUE(eventually([&] { return c.pmeter_source(1, &level) == 1 && level > -60; }))
        << level;
    float all[4] = {};
    EXPECT_EQ(c.pmeter_source(-1, all), 1);
    EXPECT_GT(all[1], -60.0f);
    EXPECT_EQ(c.close_wave(wave), 1);
    EXPECT_EQ(c.close(12, 0), 1);

    vkrender::SoundData mix;
    ASSERT_TRUE(vkrender::ReadSoundFile(dir + "/out/listener0.wav", &mix, nullptr));
    EXPECT_EQ(mix.channels, 2);
    EXPECT_GT(vktest::RmsDb(mix, 0), vktest::RmsDb(mix, 1) + 6);
    EXPECT_GT(vktest::RmsDb(mix, 0), -40);
    unsetenv("VK_COMPORT_DIR");
    unsetenv("VANECOM");
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
