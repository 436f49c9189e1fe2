#include "ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

ChildProcesses::~ChildProcesses() {
    Reap();
}

int ChildProcesses::Start(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return EINVAL;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with the default signal handling and an empty mask, whatever this
    // process ignores or blocks.
    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0) return rc;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) pids_.push_back(pid);
    return rc;
}

void ChildProcesses::Reap() {
    std::erase_if(pids_, [](pid_t pid) {
        int status = 0;
        pid_t r;
        do r = ::waitpid(pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // Ended, or no longer ours to wait for.
        return r == pid || (r < 0 && errno == ECHILD);
    });
}
