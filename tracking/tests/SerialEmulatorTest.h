// A test with a folder of its own for the serial ports (VK_COMPORT_DIR), vktrackemu serving one
// of them, and the waits the serial tracker tests share.
#pragma once

#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vktest {

class SerialEmulatorTest : public ShmTest {
protected:
    // dirTemplate: the mkdtemp template of the folder; errLimit: how long WaitErr waits.
    SerialEmulatorTest(const char* dirTemplate, std::chrono::milliseconds errLimit)
        : errLimit_(errLimit) {
        std::strncpy(dir_, dirTemplate, sizeof dir_ - 1);
    }
    void SetUp() override {
        ShmTest::SetUp();
        ASSERT_NE(mkdtemp(dir_), nullptr);
        ports_ = std::string(dir_) + "/ports";
        ASSERT_EQ(mkdir(ports_.c_str(), 0700), 0);
        setenv("VK_COMPORT_DIR", ports_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VK_COMPORT_DIR");
        std::system(("rm -rf " + std::string(dir_)).c_str());
        ShmTest::TearDown();
    }
    // vktrackemu in that mode on COM3, once it has said it is there.
    std::unique_ptr<BackgroundProcess> Emulator(const std::string& mode,
                                                std::vector<std::string> extra) {
        std::vector<std::string> argv{BinDir() + "/vktrackemu", mode, "pty:" + ports_ + "/COM3"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto p = std::make_unique<BackgroundProcess>(argv);
        EXPECT_TRUE(p->WaitForOutput("vktrackemu: " + mode));
        return p;
    }
    bool WaitErr(BackgroundProcess& p, const std::string& text) const {
        const auto end = std::chrono::steady_clock::now() + errLimit_;
        while (std::chrono::steady_clock::now() < end) {
            if (p.Err().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return p.Err().find(text) != std::string::npos;
    }
    static bool WaitCount(ASyncTrakSlave& r, unsigned n,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (r.Active() && r.Count() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string Journal() const { return std::string(dir_) + "/e.jsonl"; }

    char dir_[32] = {};
    std::string ports_;

private:
    std::chrono::milliseconds errLimit_;
};

} // namespace vktest
