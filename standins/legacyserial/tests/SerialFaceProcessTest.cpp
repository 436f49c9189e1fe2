// The serial face as its own program on a pty linked as COM3, driven by vkcall through the
// client library's legacy serial transport (VANECOM=3@1152).
#include "ProcessRunner.h"
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The server program running in the background until the test ends.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (auto& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        out_ = out[0];
    }
    ~ServerProcess() { Stop(); }

    // The first line the program printed ("ready PATH"), waiting up to 10 s.
    std::string FirstLine() {
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            struct pollfd p = {out_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0 || read(out_, &c, 1) != 1) break;
            line += c;
        }
        return line;
    }
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class SerialFace : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkcomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/server.log";
    }
    void TearDown() override {
        server.reset();
        unlink(log.c_str());
        rmdir(dir.c_str());
    }
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {vktest::BinDir() + "/vklegacyserial", "--serial",
                                         "pty:" + dir + "/COM3", "--log", log};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(argv);
        ASSERT_EQ(server->FirstLine(), "ready " + dir + "/COM3\n");
    }
    vktest::ProcessResult vkcall(std::vector<std::string> args,
                                 const std::string& vanecom = "3@1152") {
        args.insert(args.begin(), vktest::BinDir() + "/vkcall");
        return vktest::RunProcess(args, {{"VANECOM", vanecom}, {"VK_COMPORT_DIR", dir}});
    }
    std::string logText() {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir, log;
    std::unique_ptr<ServerProcess> server;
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
    EXPECT_NE(text.find("serial test_avane: FD 4A 20 41 42 43"), std::string::npos) << text;
    // a new process starts with client number 0
    EXPECT_NE(text.find("serial init: C0 0C 00 02 00 00 00"), std::string::npos) << text;
}

TEST_F(SerialFace, SilentPeerTimesOutWithinTheBound) {
    start({"--silent"});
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

} // namespace
