// A child process that runs beside a test (a server, a driver, a writer), with its output and
// error read as they come, signalled and waited for.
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
    // Waits until stderr holds `text` after what the previous WaitForError matched; false at end
    // of output or time-out.
    bool WaitForError(const std::string& text,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next line of stdout without its end; false at end of output or time-out.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
    bool Signal(int sig);
    // Waits for the process to end, reading its output meanwhile: the exit status, 128 + the
    // signal that ended it, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends SIGTERM and waits; the exit status (-1 when killed by a signal).
    int Stop();
    const std::string& Out() const { return out_; }
    // Everything the process wrote to stderr so far (read without blocking).
    std::string Err();

private:
    void drain(int fd, std::string& into, int timeoutMs);
    // Reads what comes on stdout and stderr for up to timeoutMs; false when both have ended.
    bool readSome(int timeoutMs);
    // Reads until done() holds; false once fd has ended or at the deadline.
    template <class Done>
    bool readUntil(const int& fd, Done done, std::chrono::milliseconds timeout);
    bool reap(int options);

    int pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_, err_;
    size_t lineAt_ = 0; // where ReadLine goes on in out_
    size_t errAt_ = 0;  // where WaitForError goes on in err_
    int status_ = -1;
    bool reaped_ = false;
};

// Moves the calling process into a network namespace of its own with loopback up, so that
// servers on fixed ports cannot collide with parallel tests. Call first thing in main(), before
// any thread starts. False (with a message on stderr) when that is not possible.
bool EnterPrivateNetwork();

// A line of vkrenderd's journal without the time stamps that close it ("t" and "clock").
std::string WithoutJournalStamps(const std::string& line);

// Polls a file until one of its lines, without its journal stamps, contains `text`; that line,
// or empty on time-out.
std::string WaitForFileLine(const std::string& path, const std::string& text,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace vktest
