// vkrenderd's legacy serial face on a pty linked as COM3, driven by vkcall through the client
// library's legacy serial transport (VANECOM=3@1152). Each test runs in a network namespace of
// its own, as vkrenderd also listens on its fixed TCP port.
#include "BackgroundProcess.h"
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
        unlink(log.c_str());
        rmdir(dir.c_str());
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
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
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

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
