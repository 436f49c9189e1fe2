// Runs a program as a child process with extra environment and collects what it printed.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vktest {

struct ProcessResult {
    int exitCode = -1; // exit status, or -1 when killed or not started
    int signal = 0;    // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

// env: variables to set (an empty value with a leading "-" in the name unsets it, "-NAME")
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30),
                         const std::string& input = {});

// Folder of the build's programs and libraries.
std::string BinDir();
std::string LibDir();

// Lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

} // namespace vktest
