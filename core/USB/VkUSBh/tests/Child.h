// A program run in the background for a test, with its standard error read line by line.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vkusbh::test {

class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for a line of standard error containing `text`.
    bool WaitFor(const std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Signal(int sig);
    // Waits for the program to end; returns its exit status, or -signal, or -1000 on time-out.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string output_;
    size_t scanned_ = 0;
};

} // namespace vkusbh::test
