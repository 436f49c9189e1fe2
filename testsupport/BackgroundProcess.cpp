/*
 * Starts a child with stdout and stderr on two pipes, collects what it writes in out_ and err_,
 * and turns its end into a result code. The waiting calls go through readUntil, which tests a
 * condition on the collected text and has readSome fetch more until the pipe ends or time runs
 * out. Collected text is kept, so lineAt_ and errAt_ mark what ReadLine and WaitForError have used
 * up. reap fetches the exit status, which Wait and Stop then decode. The free functions at the end
 * set up a private network and search files.
 */
#include "BackgroundProcess.h"

#include "ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vktest {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env) {
    // Keyed by name, so an entry of `env` replaces the inherited one instead of standing beside it
    // as a duplicate.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) vars[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // These pointers lead into the strings of envStrings, which must not grow or change until the
    // spawn is done.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of other children; the copies dup2 makes on 1 and 2
    // lack the flag and survive the exec. On failure pid_ stays -1.
    if (pipe2(outPipe, O_CLOEXEC)) return;
    if (pipe2(errPipe, O_CLOEXEC)) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The write ends are closed here by now, so a read meets end of file once the child side has
    // closed its copies.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (rc == 0) pid_ = pid;
}

BackgroundProcess::~BackgroundProcess() {
    // Must precede the closing: a child still writing during its grace period would otherwise get
    // SIGPIPE.
    Stop();
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

// Waits up to timeoutMs for the first chunk only, then takes what is already there. End of file
// leaves fd open.
void BackgroundProcess::drain(int fd, std::string& into, int timeoutMs) {
    if (fd < 0) return;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) > 0) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        into.append(buf, size_t(n));
        timeoutMs = 0;
    }
}

bool BackgroundProcess::readSome(int timeoutMs) {
    // poll skips a negative descriptor, so a stream that has ended needs no special case.
    pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    int n = ::poll(p, 2, timeoutMs);
    if (n < 0 && errno != EINTR) return false;
    for (int i = 0; i < 2 && n > 0; ++i) {
        // Any event counts, since a hang-up can come without POLLIN and the read must still see
        // the end.
        if (!p[i].revents) continue;
        int& fd = i == 0 ? outFd_ : errFd_;
        char buf[4096];
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got > 0) {
            (i == 0 ? out_ : err_).append(buf, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            // The -1 marks the end of the stream; readUntil sees it because it holds the member by
            // reference.
            fd = -1;
        }
    }
    return true;
}

template <class Done>
bool BackgroundProcess::readUntil(const int& fd, Done done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (fd < 0 || left.count() <= 0) return false;
        readSome(int(left.count()));
    }
    return true;
}

// Searches from the start of out_ on each call, so text that arrived earlier matches again.
bool BackgroundProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    // the line must be complete: a reader of what follows `text` finds all of it
    auto lineSeen = [&] {
        size_t at = out_.find(text);
        if (at == std::string::npos) return false;
        size_t end = at + text.size();
        return (end > 0 && out_[end - 1] == '\n') || out_.find('\n', end) != std::string::npos;
    };
    if (readUntil(outFd_, lineSeen, timeout)) return true;
    return outFd_ < 0 && out_.find(text) != std::string::npos; // the last line, unterminated
}

bool BackgroundProcess::WaitForError(const std::string& text, std::chrono::milliseconds timeout) {
    size_t at = std::string::npos;
    if (!readUntil(
            errFd_, [&] { return (at = err_.find(text, errAt_)) != std::string::npos; }, timeout))
        return false;
    // Moves only on a match. With "ready ready" in err_, the first wait for "ready" sets 5, the
    // second finds it at 6 and sets 11.
    errAt_ = at + text.size();
    return true;
}

bool BackgroundProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    size_t eol = std::string::npos;
    if (!readUntil(
            outFd_, [&] { return (eol = out_.find('\n', lineAt_)) != std::string::npos; }, timeout))
        return false;
    line = out_.substr(lineAt_, eol - lineAt_);
    // Skips the newline: for "a\nbc\n" the first call returns "a" and sets 2, the next returns
    // "bc" and sets 5.
    lineAt_ = eol + 1;
    return true;
}

std::string BackgroundProcess::Err() {
    drain(errFd_, err_, 0);
    return err_;
}

bool BackgroundProcess::Signal(int sig) {
    // Once reaped, the pid may belong to another process, so no signal is sent.
    return pid_ > 0 && !reaped_ && ::kill(pid_, sig) == 0;
}

// With WNOHANG a running child makes waitpid return 0 and reaped_ stays false; with 0 the call
// blocks until the end.
bool BackgroundProcess::reap(int options) {
    if (reaped_) return true;
    pid_t r;
    while ((r = ::waitpid(pid_, &status_, options)) < 0 && errno == EINTR) {
    }
    reaped_ = r == pid_;
    return reaped_;
}

int BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(WNOHANG)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        // the output is read meanwhile, so that a full pipe cannot hold the process up
        if (!readSome(int(std::min<long>(left.count(), 10)))) {
            // With both streams ended readSome returns at once; this pause keeps the loop from
            // spinning.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 10);
        }
    }
    drain(outFd_, out_, 0);
    drain(errFd_, err_, 0);
    // SIGTERM, 15, gives 143. An exit status lies in 0 to 255, so -1 stays free for time-out.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

int BackgroundProcess::Stop() {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
        ::kill(pid_, SIGTERM);
        if (Wait(std::chrono::seconds(5)) < 0) { // five seconds of grace
            ::kill(pid_, SIGKILL);
            // Can block, as SIGKILL cannot be caught or ignored.
            reap(0);
        }
        drain(outFd_, out_, 0);
        drain(errFd_, err_, 0);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool EnterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "cannot make a private network namespace: %s\n", std::strerror(errno));
        return false;
    }
    // Serves only as a handle for the interface ioctls; nothing is sent on it.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    // Loopback starts down in a new namespace. The flags are read first so that the others are
    // kept.
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    if (!ok) std::fprintf(stderr, "cannot bring loopback up: %s\n", std::strerror(errno));
    return ok;
}

std::string WithoutJournalStamps(const std::string& line) {
    // the stamps close every journal object: ,"t":<seconds>,"clock":<seconds>}
    const size_t at = line.rfind("\"t\":");
    if (at == std::string::npos || line.empty() || line.back() != '}' ||
        line.find("\"clock\":", at) == std::string::npos)
        return line;
    size_t cut = at;
    // Takes the comma along: {"a":1,"t":5,"clock":6} becomes {"a":1}, and {"t":5,"clock":6}
    // becomes {}.
    if (cut > 0 && line[cut - 1] == ',') --cut;
    return line.substr(0, cut) + "}";
}

std::string WaitForFileLine(const std::string& path, const std::string& text,
                            std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Opened afresh on each round, so a file that appears or grows later is found; it is read
        // once even with a zero timeout.
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            line = WithoutJournalStamps(line);
            if (line.find(text) != std::string::npos) return line;
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // polling the file
    }
}

} // namespace vktest
