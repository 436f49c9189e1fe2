// An X server of the test process's own (Xvfb), for tests that move the pointer and press keys
// and so must not share a display with tests running beside them.
#pragma once

#include "BackgroundProcess.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vktest {

class PrivateDisplay {
public:
    // Starts the server and points DISPLAY at it; false (with a message) when it did not start.
    bool Start(const std::string& screen = "800x600x24") {
        server_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
            "Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        std::string number;
        if (!server_->ReadLine(number, std::chrono::seconds(20)) || number.empty()) {
            std::fprintf(stderr, "no X server: %s\n", server_->Err().c_str());
            return false;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    std::unique_ptr<BackgroundProcess> server_;
};

} // namespace vktest
