// An X server of the test's own (Xvfb), for tests that move the pointer, press keys or read the
// screen and so must not share a display with tests running beside them.
#pragma once

#include "BackgroundProcess.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace vktest {

class PrivateDisplay {
public:
    // Starts the server (Xvfb picks a free number itself, so servers started side by side never
    // race for one); false (with a message) when it did not start. A server that fails as it
    // starts (now and then its keyboard map is not compiled when many start at once on a loaded
    // machine) is started again, three times in all.
    bool Open(const std::string& screen = "800x600x24") {
        for (int attempt = 1;; ++attempt) {
            server_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
                "Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
            std::string number;
            if (server_->ReadLine(number, std::chrono::seconds(20)) && !number.empty()) {
                name_ = ":" + number;
                return true;
            }
            std::fprintf(stderr, "no X server: %s\n", server_->Err().c_str());
            if (attempt == 3) return false;
            server_.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        }
    }
    // Opens the server and points this process's DISPLAY at it.
    bool Start(const std::string& screen = "800x600x24") {
        if (!Open(screen)) return false;
        ::setenv("DISPLAY", name_.c_str(), 1);
        return true;
    }
    const std::string& Name() const { return name_; }

private:
    std::unique_ptr<BackgroundProcess> server_;
    std::string name_;
};

} // namespace vktest
