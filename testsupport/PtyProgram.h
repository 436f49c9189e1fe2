// A program on a pseudo-terminal, as a person runs it in a terminal, with extra environment.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vktest {

struct PtyProgram {
    int master = -1;
    pid_t pid = -1;
    std::string output; // all the program has written so far

    explicit PtyProgram(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& env = {}) {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> a;
            for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            execv(a[0], a.data());
            _exit(127);
        }
    }
    ~PtyProgram() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    void send(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Reads until `text` has appeared (at or after `from`) or the time is up.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit, size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return output.find(text, from) != std::string::npos;
            output.append(buf, size_t(n));
        }
        return true;
    }
    // Exit status, reading on meanwhile; -1000 when it has not ended within the limit.
    int waitExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            waitFor("\x01never", std::chrono::milliseconds(10));
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1000;
    }
};

} // namespace vktest
