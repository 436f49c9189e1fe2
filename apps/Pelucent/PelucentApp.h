// The analysis tool's start: the client library's version test and the command line.
#pragma once

#include <string>
#include <vector>

namespace pelucent {

// True for a library that answers "QSA_VANE Wrapper..." or "VkClient <word> v<version>" with a
// version of at least 2.506.
bool LibraryAccepted(const std::string& versionText);
std::string LibraryRefusedText(const std::string& versionText);

struct CommandLine {
    std::string headMap;
    bool usage = false;
    std::string unrecognized; // the token of an unknown option
};
CommandLine ParseCommandLine(const std::vector<std::string>& tokens);
std::string UsageText(const CommandLine& line);

// The whole start: version test, command line, then the dialog. Returns the exit code.
int RunPelucent(const std::vector<std::string>& tokens);

} // namespace pelucent
