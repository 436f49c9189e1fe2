// Linkprobe: tests (and optionally resets) the connection to the audio server. The exit status
// is the result; results outside 0 to 254 exit with 255.
#include "qsa_api.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr double kProtocolVersion = 1.302;
constexpr int kOutOfRangeStatus = 255;

// A POSIX shell sees just the low 8 bits of a status, so 256 would look like 0. Here 256 and -1
// both become 255.
int exitStatus(int r) {
    return r >= 0 && r <= 254 ? r : kOutOfRangeStatus;
}
} // namespace

int connection_tester_main(int argc, char** argv) {
    // One character decides: "2" and "21" both give 2. No argument gives -1, which has every bit
    // set, so both the banner and the usage text appear.
    int a = argc > 1 ? argv[1][0] - '0' : -1;
    if (a & 1)
        std::printf("\nLinkprobe\n  Based on QSA client/server protocol p%5.3f.\n",
                    kProtocolVersion);
    if (a & ~3) {
        std::printf(
            "\nUsage: %s <3|2|1|0>  \n\tCommand bits:\n\t\tbit0: 1 = verbose\n\t\tbit1: 2 = "
            "reset server\n\n\tVerbose and Reset may be OR'd together.\n\tWith or without "
            "verbose, application returns the result of \n\tqsa_test_avane(), which may be "
            "useful in a batch script.\n",
            argv[0]);
        return 0;
    }
    bool verbose = a & 1;
    if (verbose) std::printf("\n  Testing ... ");
    std::fflush(stdout);
    int r = qsa_test_avane(a);
    if (verbose) {
        std::printf("\n  Result = %d.\n", r);
        std::fflush(stdout);
        if (r < 1) {
            // The text is preset so that a fetch which writes nothing still leaves a message to
            // print.
            char buffer[256] = "unknown, error not retrieved.";
            qsa_fetch_error(1, buffer, 256);
            // Ends the text for %s even if the fetch filled all 256 bytes.
            buffer[255] = 0;
            std::fprintf(stderr, "FAILED:\n\t%s\n\a", buffer);
        }
    }
    if (a & 2) {
        if (verbose) std::printf("\n  Resetting ... ");
        // The reset result replaces the test result, so with bit 1 set it decides the exit status.
        r = qsa_reset_avane(0);
        if (verbose) std::printf("result = %s.\n", r > 0 ? "RESET" : "FAILED");
    }
    std::fflush(stdout);
    return exitStatus(r);
}

int main(int argc, char** argv) {
    return connection_tester_main(argc, argv);
}
