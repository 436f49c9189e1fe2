// QsaVaneTest: drives the audio server through the legacy client interface: one listener with
// up to 16 sources orbiting it, moved from the keyboard or a head tracker.
#include "CommandLine.h"
#include "Simulation.h"
#include "console/Console.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace qvt;
    TestState t;
    std::vector<std::string> args(argv, argv + argc);
    const ParseResult parsed = ParseFlags(args, t.s, t.flagWord);
    // The parser's output is printed before its result is tested, so a refused command line still
    // shows its text.
    std::fputs(parsed.output.c_str(), stdout);
    std::fflush(stdout);
    if (!parsed.ok) return 1;

    // Detection only: the program leaves with 2 whatever the result, before the server is
    // initialised.
    if (t.flagWord & kDetectOnly) {
        const int r = qsa_test_avane(t.flagWord);
        if (r < 1) std::fprintf(stderr, "\nQSA_TEST_AVANE() failed (%d).\n", r);
        return 2;
    }
    const int r = qsa_init(t.s.driver, 0, t.s.sources, t.Verbose() ? 0x18000 : 0);
    if (r <= 0) {
        std::fprintf(stderr, "\nQSA_INIT() failed (%d).\n", r);
        std::printf("\nPress ENTER to Terminate.");
        std::fflush(stdout);
        std::getchar();
        return 2;
    }
    // A positive result below the number asked for lowers the source count, so the loops run over
    // what was granted.
    if (r < t.s.sources) t.s.sources = r;

    t.console = &ProcessConsole();
    t.utf8 = true;
    InitSimulation(t);
    BootTracker(t);
    Autostart(t);
    if (!StartScreens(t)) return -2;
    if (t.Verbose()) std::fputs("\nRunning ... \n", stdout);
    // The listener and the sources are brought up to date before the audio update, and FrameEnd
    // closes the step. Any non-zero run continues, negative ones included.
    while (t.s.run) {
        ListenerUpdate(t);
        SourceUpdate(t);
        qsa_update_audio();
        FrameEnd(t);
    }
    CloseSimulation(t);
    if (t.Verbose()) t.console->Write("\nDone.\n");
    return 0;
}
