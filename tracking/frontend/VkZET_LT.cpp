// VkZET_LT: the tracking server's console program. Boots one tracker, samples it on its own
// thread into the tracking shared memory, and serves single keys until the thread ends.
#include "ASyncTrak.h"
#include "ZetServer.h"

#include "console/Console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
constexpr float kServiceVersion = 2.654f;
// Bounds the pause between passes of the main loop, and so how long a key or stop signal waits to
// be noticed.
constexpr int kLoopStepMs = 20;

// The handler only sets this flag, as little else may be done inside a signal handler; the main
// loop does the actual stopping.
std::atomic<bool> gStopRequested{false};

void onStopSignal(int) {
    gStopRequested.store(true);
}

void installStopSignals() {
    // Zeroed flags leave out SA_RESTART, so a blocking system call may return early when a signal
    // arrives.
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM}) sigaction(sig, &sa, nullptr);
}

constexpr const char* kHelpLines[] = {
    "\nVkZET Console Interaction:",
    "\n\t <ESC>      Quit",
    "\n\t <Ctrl><A>  Zero Azimuth (quasi-boresight)",
    "\n\t <A>        UnZero Azimuth (back to default)",
    "\n\t <SPC>      Report instrument status",
    "\n\t <?>        Get instrument information, if available",
    "\n   Wireless Polhemus support____",
    "\n\t <##>       Selects Receptor ##, where ## is a digit",
    "\n\t <L>        Launch a Marker on selected Receptor",
    "\n",
};

// Reads one whole key: an extended key's 0 or 224 and its code come out as one value.
int readKey() {
    const int first = ConsoleGetKey();
    if (first != 0 && first != 224) return first;
    const int second = ConsoleGetKey();
    // Without joining the two, 224 followed by 80 would be taken for the letter P. Input that ends
    // between them counts as end of input.
    return second < 0 ? -1 : kExtendedKey + second;
}

// One key of the console; false when the loop is to end.
bool handleKey(ZetServer& server, int key, int& receptor) {
    if (key >= kExtendedKey) {
        // Help answers to extended code 59, the value of ';'. A plainly typed ';' falls to the
        // default case below.
        if (key == kExtendedKey + ';') {
            for (const char* line : kHelpLines) std::fputs(line, stdout);
        }
        return true;
    }
    switch (key) {
    // Ctrl+A arrives as control code 1, apart from the letter A, which undoes the zeroing.
    case 1:
        server.ZeroAzimuth();
        std::printf("\rRunning ... (Azimuth Zeroed) ");
        break;
    case 'A':
    case 'a':
        server.UnzeroAzimuth();
        // The blanks wipe a longer message left on the line before the short one is written.
        std::printf("\r                                \rRunning ... ");
        break;
    case 27:
        server.StopThread(true);
        return false;
    case ' ': {
        // An empty message prints nothing.
        char text[256] = {};
        if (server.GetLastMessage(nullptr, nullptr, sizeof text, text) && text[0])
            std::printf("\n%s\n", text);
        break;
    }
    case '1':
    case '2':
    case '3':
    case '4':
        // Only remembered here; the L and P keys send it later. '3' minus '0' gives 3.
        receptor = key - '0';
        std::printf("\rRunning ... \t(Launch receptor(%d) set.) ", receptor);
        break;
    case 'L':
    case 'l':
        server.SetAttributeInt(19, receptor);
        std::printf("\rRunning ... \t(Marker Launched on %d) ", receptor);
        break;
    case 'P':
    case 'p':
        server.SetAttributeInt(21, receptor);
        std::printf("\rRunning ... \t(Marker %d phase-stepped) ", receptor);
        // Pushes the buffered line out before the report writes its own text.
        std::fflush(stdout);
        server.StatusReport(false);
        break;
    case '/':
    // Case matters for this letter: h asks for the short form of the report, H for the other.
    case 'h':
        server.StatusReport(false);
        break;
    case '?':
    case 'H':
        server.StatusReport(true);
        break;
    default:
        break;
    }
    // The messages start with a carriage return and have no newline, so a line-buffered terminal
    // would not show them without this.
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    std::printf("\n%s - %s\n\t%s", "VkZET Lite", "Velkor Tracking Server App wo filtering",
                "Tracking server of the Velkor 3-D sound suite");
    std::fflush(stdout);
    std::fprintf(stderr, "\n\tService Version: %6.3f \tASyncTrak Version: %6.3f\n", kServiceVersion,
                 ASyncTrak::Version);
    std::fprintf(stderr, "\n\tExecuted:> %s\n", argc > 0 ? argv[0] : "VkZET_LT");
    std::fflush(stderr);

    // The console takes the terminal first; the stop signals are ours after that.
    ProcessConsole();
    installStopSignals();

    auto server = std::make_unique<ZetServer>();
    // Exit code -1 means bad options; -2 means the tracker did not open or the publisher failed.
    if (!server->ParseOptions(argc, argv)) return -1;
    const ZetOptions options = server->Options();
    if (server->Open(options.deviceType, options.port, false) != 0) return -2;
    server->SetConsoleTitle("VkZET_LT");
    if (server->IsOpen()) server->StartThread();
    // Gives the new thread a moment to get going before the first report.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server->StatusReport(false);

    int receptor = 1;
    bool keysEnded = false;
    // Ends when the sampling thread ends, on a stop signal, or when handleKey returns false.
    while (!server->WaitThreadEnd(0)) {
        if (gStopRequested.load()) {
            server->StopThread(true);
            break;
        }
        if (!keysEnded && ConsoleKeyHit()) {
            const int key = readKey();
            if (key < 0) {
                // Otherwise an input at its end could be read again on each pass; sampling carries
                // on without keys.
                keysEnded = true; // end of input stops the key reading only
                continue;
            }
            // The server gets first claim on a key, and one it takes never reaches handleKey.
            if (server->RouteConsoleKey(key)) continue;
            if (!handleKey(*server, key, receptor)) break;
            // Skips the pause, so keys already waiting are handled one after another.
            continue;
        }
        // Waiting on the thread instead of sleeping lets the loop notice its end.
        server->WaitThreadEnd(kLoopStepMs);
    }
    // Has to be read before the server is closed and destroyed, as the exit code depends on it.
    const bool publisherFailed = server->PublisherFailed();
    server->Close();
    server.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    return publisherFailed ? -2 : 0;
}
