/*
 * Turns the command line into a SonavexOptions and prints the usage text from that same struct.
 * Parsing runs left to right and stops at the first unknown letter, so the usage then shows the
 * settings made up to that point.
 */
#include "SonavexOptions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The number right after the letter, or fallback when none follows.
int numberAfter(const char* text, int fallback) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // "/S3" passes "3" and gives 3; "/V" passes an empty text and gives the fallback 1.
    return end == text ? fallback : int(v);
}

} // namespace

bool ParseSonavexOptions(int argc, char** argv, SonavexOptions& o) {
    o.scenePath = argc > 1 ? argv[1] : nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // a switch never holds a further slash: "/tmp/a.asv" is a path
        if ((a[0] != '/' && a[0] != '-') || (a[0] == '/' && std::strchr(a + 1, '/'))) continue;
        switch (std::toupper((unsigned char)a[1])) {
        case 'S':
            o.virtualSources = numberAfter(a + 2, 0);
            break;
        case 'V':
            o.verbose = numberAfter(a + 2, 1);
            break;
        case 'X':
            // A toggle: giving /X twice restores the earlier state.
            o.maximised = !o.maximised;
            break;
        case 'Z':
            o.audio = 0;
            break;
        default:
            // A lone "-" ends here too, since its letter is the terminating zero.
            return false;
        }
    }
    return true;
}

void PrintSonavexUsage(const char* program, const SonavexOptions& o) {
    std::printf("\n%s [CFGfile] [/S/T/V|/X|/Z]\n\t/S[#]\tShow virtual sources level<%d>\n\t/V[#]"
                "\tVerbose console level<%d>\n\t/X\tMaximum window size <%s>\n\t/Z\tRun vanes <%s>",
                program ? program : "Sonavex", o.virtualSources, o.verbose,
                o.maximised ? "MAXED" : "NORMAL", o.audio ? "PLAY AUDIO" : "NO AUDIO");
    std::fflush(stdout);
}
