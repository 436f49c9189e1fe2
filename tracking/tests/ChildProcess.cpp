/*
 * Runs a child program with its standard output on a pipe, hands the output out line by line
 * within a time limit and collects the exit status. Start sets pid_ and out_, on which the other
 * methods depend. Wait resets pid_ once the child is collected, so a later Signal cannot reach an
 * unrelated process that got the same number.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vktest {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // Killing alone would leave a zombie; the Wait collects it.
        kill(pid_, SIGKILL);
        Wait(10000);
    }
    if (out_ >= 0) close(out_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made on descriptor 1 does not
    // inherit that flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or reading would never see the end of the output.
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        return false;
    }
    out_ = fds[0];
    return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looks in the buffer first, since one read may bring several lines; what follows the
        // newline is kept for the next call.
        const auto eol = buffer_.find('\n');
        if (eol != std::string::npos) {
            line = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (out_ < 0 || left.count() <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // At the end of the output an unfinished last line stays in buffer_ and is not returned.
        if (n <= 0) return false;
        buffer_.append(chunk, size_t(n));
    }
}

bool ChildProcess::Signal(int sig) {
    return pid_ > 0 && kill(pid_, sig) == 0;
}

int ChildProcess::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    // a pidfd becomes readable when the process ends
    const int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int rc;
        while ((rc = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        close(pidfd);
        if (rc == 0) return -1;
    }
    int status = 0;
    // Without a pidfd nothing has waited yet, so WNOHANG only checks once and a running child
    // gives -1.
    if (waitpid(pid_, &status, pidfd >= 0 ? 0 : WNOHANG) != pid_) return -1;
    pid_ = -1;
    // Death by a signal is reported as in shells: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace vktest
