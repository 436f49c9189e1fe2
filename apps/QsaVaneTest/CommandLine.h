// The command line of the test program: flags that begin with "/" or "-", letters in either
// case, numbers attached or in the next argument.
#pragma once

#include "TestState.h"

#include <string>
#include <vector>

namespace qvt {

struct ParseResult {
    bool ok = true;     // false: the usage text was printed, end with exit code 1
    std::string output; // what the flags print on the standard output
};

// Fills the settings and the flag word from the arguments (argv[0] is the program's path).
ParseResult ParseFlags(const std::vector<std::string>& args, Settings& s, int& flagWord);

std::string UsageText(const std::string& program, const Settings& s);

} // namespace qvt
