/*
 * Starts a program with its standard error on a pipe, then lets a test wait for text, send signals
 * and collect the exit status. WaitFor and Wait both read that pipe into output_, so text that
 * arrives while Wait runs can still be found by a later WaitFor. pid_ turns to -1 once Wait has
 * reaped the process and err_ once the pipe has ended, and later calls test both before using
 * them.
 */
#include "Child.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vkusbh::test {

Child::Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    // args holds pointers into copy, so copy must stay unchanged until posix_spawn returns.
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // With the parent's write end closed, read reports the end once the last writer is gone; after
    // a failed spawn that is at once.
    err_ = fds[0];
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
}

bool Child::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t at = output_.find(text, scanned_);
        if (at != std::string::npos) {
            // The next search starts behind this match, so two calls with the same text need two
            // occurrences.
            scanned_ = at + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || err_ < 0) return false;
        pollfd p{err_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(err_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(err_);
            err_ = -1;
            return output_.find(text, scanned_) != std::string::npos;
        }
        output_.append(buffer, size_t(n));
    }
}

void Child::Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int Child::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1000;
    int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int result = -1000;
    for (;;) {
        int status = 0;
        // Reaping is tried before the time left is checked, so a process that has already ended is
        // collected even with a zero time-out.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pidfd < 0) break;
        pollfd p[2] = {{pidfd, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(p, err_ >= 0 ? 2 : 1, int(left.count())) <= 0) continue;
        if (p[1].revents) {
            char buffer[4096];
            ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n > 0)
                output_.append(buffer, size_t(n));
            else
                ::close(err_), err_ = -1;
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

} // namespace vkusbh::test
