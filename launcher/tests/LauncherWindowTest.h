// ZorlaLaunch against vkrenderd: a folder of the test's own, the server, and the launcher's
// environment (its connection, and its configuration, LED file and shared-memory names kept to
// this test).
#pragma once

#include "RenderServerTest.h"

#include <unistd.h>

#include <map>
#include <string>
#include <utility>

namespace vktest {

class LauncherWindowTest : public RenderServerTest {
protected:
    explicit LauncherWindowTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        MakeDir(prefix_);
        StartServer();
    }
    std::map<std::string, std::string> Env() const {
        return {{"VANECOM", "TCP@127.0.0.1$1"},
                {"VK_CONFIG_ROOT", (dir / "cfg").string()},
                {"VK_LED_PORT", "file:" + (dir / "led").string()},
                {"VK_SHM_PREFIX", prefix_ + std::to_string(::getpid()) + "_"}};
    }
    // The same as assignments that start a shell command line ("NAME='value' ...").
    std::string ShellEnv() const {
        std::string line;
        for (const auto& [name, value] : Env()) line += name + "='" + value + "' ";
        return line;
    }

private:
    std::string prefix_;
};

} // namespace vktest
