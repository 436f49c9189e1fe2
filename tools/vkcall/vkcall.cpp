// vkcall: performs connection operations through the global select interface (VANECOM
// chooses the transport). `vkcall OP ARGS...` runs one; `vkcall -f FILE` one per line.
#include "QsaVaneSelectInterface.h"
#include "VkCallOps.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
void usage() {
    std::fprintf(stderr, "usage: vkcall [-v] OP [ARGS...]\n       vkcall [-v] -f FILE\n"
                         "operations:\n");
    for (const auto& u : VkCallSession::Usage()) std::fprintf(stderr, "  %s\n", u.c_str());
}

// Runs one operation, with results on stdout and usage errors on stderr. False means the words
// were not accepted, not that the connection reported a failure.
bool runOne(VkCallSession& session, const std::vector<std::string>& words, bool verbose) {
    std::vector<std::string> lines;
    std::string error;
    if (verbose) {
        std::string joined;
        for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
        std::printf("> %s\n", joined.c_str());
    }
    if (!session.Run(words, lines, error)) {
        std::fprintf(stderr, "vkcall: %s\n", error.c_str());
        return false;
    }
    for (const auto& l : lines) std::printf("%s\n", l.c_str());
    // Flushed after each operation so that results reach a pipe or file at once, instead of
    // staying buffered while a later call runs.
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    const char* file = nullptr;
    int i = 1;
    // Options end at the first word that does not look like one. A lone `-` or a word such as `-5`
    // is not treated as an option.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] && !std::isdigit(argv[i][1]); ++i) {
        if (!std::strcmp(argv[i], "-v")) {
            verbose = true;
        } else if (!std::strcmp(argv[i], "-f") && i + 1 < argc) {
            file = argv[++i];
        } else if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (!file && i >= argc) {
        usage();
        return 2;
    }
    // One session serves the whole run, so a wave number printed for one line of a file can be
    // used in later lines. Waves still open are closed when main returns.
    VkCallSession session(globalQsaVaneSelectInterface.Ref());
    if (!file)
        return runOne(session, std::vector<std::string>(argv + i, argv + argc), verbose) ? 0 : 2;

    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "vkcall: cannot read %s\n", file);
        return 2;
    }
    std::string line;
    int status = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Skips blank lines and those whose first word starts with #. The empty test must come
        // first, since w[0] needs a word.
        if (w.empty() || w[0][0] == '#') continue;
        // A rejected line does not stop the file; it only makes the final exit status 2.
        if (!runOne(session, w, verbose)) status = 2;
    }
    return status;
}
