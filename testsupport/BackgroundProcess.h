// A child process that runs beside a test (a server), with its output read as it comes.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vktest {

class BackgroundProcess {
public:
    // Starts argv[0] (searched on PATH) with extra environment; stderr is kept apart.
    explicit BackgroundProcess(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& env = {});
    ~BackgroundProcess(); // SIGTERM, then SIGKILL after a grace period; always reaped
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    // Waits until stdout holds a line containing `text`; false at end of output or time-out.
    bool WaitForOutput(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends SIGTERM and waits; the exit status (-1 when killed by a signal).
    int Stop();
    const std::string& Out() const { return out_; }
    // Everything the process wrote to stderr so far (read without blocking).
    std::string Err();

private:
    void drain(int fd, std::string& into, int timeoutMs);

    int pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_, err_;
    int status_ = -1;
    bool reaped_ = false;
};

// Moves the calling process into a network namespace of its own with loopback up, so that
// servers on fixed ports cannot collide with parallel tests. Call first thing in main(), before
// any thread starts. False (with a message on stderr) when that is not possible.
bool EnterPrivateNetwork();

// Polls a file until one of its lines contains `text`; the line, or empty on time-out.
std::string WaitForFileLine(const std::string& path, const std::string& text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace vktest
