// Programs the launcher starts and does not wait for: started without a shell from an argument
// vector (the program searched on PATH), and reaped without blocking once they have ended, so
// that none is left as a zombie.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcesses {
public:
    ChildProcesses() = default;
    ~ChildProcesses(); // reaps what has ended; the others run on
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts argv[0] with the arguments; 0, or the errno of the failure.
    int Start(const std::vector<std::string>& argv);
    // Collects the children that have ended.
    void Reap();
    // Children started and not yet reaped.
    size_t Running() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};
