// Test fixture for programs run against the stand-in rendering server: a folder of the test's
// own under /tmp, and vkrenderd serving TCP service 1 with its journal in that folder.
#pragma once

#include "BackgroundProcess.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vktest {

class RenderServerTest : public ::testing::Test {
protected:
    // The folder /tmp/<prefix>-XXXXXX.
    void MakeDir(const std::string& prefix) {
        std::string templ = "/tmp/" + prefix + "-XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    // vkrenderd on TCP service 1, journal in dir/j; extra: further arguments (e.g. --store).
    void StartServer(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{BinDir() + "/vkrenderd", "--tcp", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--journal", (dir / "j").string()});
        server = std::make_unique<BackgroundProcess>(args);
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    // Stops the server, so that every call it took is in the journal, and reads it.
    std::string Journal() {
        server->Stop();
        std::ifstream in(dir / "j");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir;
    std::unique_ptr<BackgroundProcess> server;
};

} // namespace vktest
