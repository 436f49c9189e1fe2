// A program run as a child process while the test goes on: its standard output is read line by
// line, it can be signalled, and it is killed and reaped if the test leaves it running.
#pragma once

#include <string>
#include <vector>

namespace vktest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv);
    // The next line of output without its end; false on end of output or after timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs);
    bool Signal(int sig);
    // Exit status, 128 + the signal that ended it, or -1 when it did not end within timeoutMs.
    int Wait(int timeoutMs);
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

} // namespace vktest
