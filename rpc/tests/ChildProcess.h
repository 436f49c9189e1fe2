// A program run in the background for a test (a server): its first output line is awaited, and it
// is ended (SIGTERM, then SIGKILL) and reaped when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rpctest {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    // The next line the program prints on stdout, or "" when it ends or the time runs out.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends the program and returns its exit status (-1 when killed by a signal).
    int Stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

} // namespace rpctest
