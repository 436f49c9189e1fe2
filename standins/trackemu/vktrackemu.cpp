// vktrackemu: a serial tracker on a pseudo-terminal, for tests and for people.
//   vktrackemu polhemus pty:LINK [--model fastrak|insidetrak|isotrak|isotrak2|is300|is600]
//              [--stations N] [--rate HZ] [--no-pace] [--baud N] [--fault F] [--journal FILE]
//              [--seed N]
// Faults (repeatable): bit-error:CODE, sensor-error:CHAR, drop:N, garble:N, stall:MS, silence,
// hangup:N (close the line after N records).
//   vktrackemu flock|logitech|fakespace|intertrax|usdigital|tsip pty:LINK [--rate HZ]
//              [--no-pace] [--baud N] [--fault F] [--journal FILE] [--seed N] [--tee pty:LINK]
// Faults (repeatable): drop:N, garble:N, stall:MS, silence, hangup:N, self-test:WORD,
// oversize:WORDS, noise:BYTES. --tee mirrors every byte sent on a second pseudo-terminal.
#include "PolhemusEmulator.h"
#include "PtyLink.h"
#include "SerialTrackerEmulators.h"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {
// Set by the signal handler and handed by address to Run; volatile makes each read go to memory.
volatile int gStop = 0;
void onSignal(int) {
    gStop = 1;
}

// Returns the exit status for bad arguments, 2, which keeps them apart from the 1 of a journal or
// terminal that cannot be opened.
int usage() {
    std::fprintf(stderr,
                 "usage: vktrackemu polhemus pty:LINK [--model NAME] [--stations N] [--rate HZ]\n"
                 "       [--no-pace] [--baud N] [--fault F]... [--journal FILE] [--seed N]\n"
                 "       vktrackemu flock|logitech|fakespace|intertrax|usdigital|tsip pty:LINK\n"
                 "       [--rate HZ] [--no-pace] [--baud N] [--fault F]... [--journal FILE]\n"
                 "       [--seed N] [--tee pty:LINK]\n"
                 "faults: bit-error:CODE sensor-error:CHAR drop:N garble:N stall:MS silence "
                 "hangup:N\n"
                 "line faults: drop:N garble:N stall:MS silence hangup:N self-test:WORD "
                 "oversize:WORDS noise:BYTES\n");
    return 2;
}

// Tests the two faults that take no number first; the rest need a positive one. "drop:5" sets
// dropEvery to 5, while "drop:0" and "drop:x" both read as 0 and are refused.
bool parseFault(const std::string& f, vktrackemu::Faults& faults) {
    const size_t colon = f.find(':');
    // Without a colon the count is npos, so the whole string becomes the name.
    const std::string name = f.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : f.substr(colon + 1);
    const int n = std::atoi(value.c_str());
    if (name == "silence") {
        faults.silent = true;
    } else if (name == "sensor-error" && value.size() == 1) {
        faults.sensorError = value[0];
    } else if (value.empty() || n <= 0) {
        // Also catches "sensor-error:ab", whose value is neither one character nor a number;
        // "sensor-error:12" gets past here and is refused by the last branch.
        return false;
    } else if (name == "bit-error") {
        faults.bitError = n;
    } else if (name == "drop") {
        faults.dropEvery = n;
    } else if (name == "garble") {
        faults.garbleEvery = n;
    } else if (name == "stall") {
        faults.stallMs = n;
    } else if (name == "hangup") {
        faults.hangupAfter = n;
    } else {
        return false;
    }
    return true;
}

// The options both kinds take.
struct Options {
    int rate = 0;
    int baud = 0;
    unsigned seed = 1;
    bool pace = true;
    std::string journalPath;
};

// Reads the options after the link; own takes those of the kind (false: not one of them).
bool parseOptions(int argc, char** argv, Options& o,
                  const std::function<bool(const std::string&, const std::string&)>& own) {
    // Arguments 0 to 2 are the program, the kind and the link.
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-pace") {
            o.pace = false;
            continue;
        }
        // Past this point an option needs a value, so one standing last is an error. Of a repeated
        // --rate or --seed the last counts, whereas each --fault reaches own and adds to the
        // others.
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--rate")
            o.rate = std::atoi(v.c_str());
        else if (a == "--baud")
            o.baud = std::atoi(v.c_str());
        else if (a == "--seed")
            o.seed = unsigned(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--journal")
            o.journalPath = v;
        else if (!own(a, v))
            return false;
    }
    return true;
}

// The journal (null without a path); false when it cannot be written.
bool openJournal(const std::string& path, std::FILE** journal) {
    *journal = nullptr;
    // An empty path succeeds with the journal left null. Mode "w" empties an existing file, which
    // is why callers open the journal after the options have been parsed and checked.
    if (path.empty() || (*journal = std::fopen(path.c_str(), "w"))) return true;
    std::fprintf(stderr, "vktrackemu: cannot write %s\n", path.c_str());
    return false;
}

// The zeroed flags leave out SA_RESTART, so a signal makes a blocked read return with EINTR
// instead of resuming it, and gStop can be looked at.
void catchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Call this after Run has returned, since the emulator writes to the same FILE; fclose also
// flushes what is still buffered.
int closed(std::FILE* journal) {
    if (journal) std::fclose(journal);
    std::printf("vktrackemu: closed\n");
    return 0;
}

// Runs every kind but polhemus. The caller has checked that argv[2] starts with "pty:", so
// skipping four characters stays inside the string.
int lineMain(int argc, char** argv) {
    const std::string mode = argv[1];
    const std::string link = argv[2] + 4;
    std::string teeLink;
    Options o;
    // Set before parsing so that --baud can override it. An unknown mode gets 0 here and fails the
    // range check below; if --baud hides that, MakeLineEmulator returns null and usage is printed
    // all the same.
    o.baud = vktrackemu::ModeBaud(mode);
    vktrackemu::LineFaults faults;
    const bool parsed =
        parseOptions(argc, argv, o, [&](const std::string& a, const std::string& v) {
            if (a == "--tee" && v.rfind("pty:", 0) == 0)
                teeLink = v.substr(4);
            else if (a == "--fault")
                return vktrackemu::ParseLineFault(v, faults);
            else
                return false;
            return true;
        });
    // A rate of 0 is allowed and means the device's own.
    if (!parsed || o.rate < 0 || o.rate > 10000 || o.baud <= 0) return usage();
    std::FILE* journal = nullptr;
    if (!openJournal(o.journalPath, &journal)) return 1;
    auto emu = vktrackemu::MakeLineEmulator(mode, o.rate, o.seed, faults, o.pace, o.baud, journal);
    if (!emu) return usage();
    std::string error;
    auto pty = vkstandin::PtyLink::Create(link, &error);
    std::unique_ptr<vkstandin::PtyLink> tee;
    // The mirror is tried only once the main link exists, so error still holds the reason for the
    // first failure.
    if (pty && !teeLink.empty()) {
        tee = vkstandin::PtyLink::Create(teeLink, &error);
        // the mirror never holds up the line: bytes a slow reader leaves are dropped
        if (tee) ::fcntl(tee->Master(), F_SETFL, ::fcntl(tee->Master(), F_GETFL) | O_NONBLOCK);
    }
    // A mirror that was asked for and could not be made ends the run, just as a missing main link
    // does.
    if (!pty || (!teeLink.empty() && !tee)) {
        std::fprintf(stderr, "vktrackemu: %s\n", error.c_str());
        if (journal) std::fclose(journal);
        return 1;
    }
    // Installed before the line below is printed, so a script that waits for that line can send
    // SIGTERM at once and still get an orderly close.
    catchStopSignals();
    std::printf("vktrackemu: %s on %s (%s)%s%s\n", mode.c_str(), link.c_str(),
                pty->SlaveName().c_str(), tee ? " tee " : "", tee ? tee->SlaveName().c_str() : "");
    // Into a pipe or file stdout is fully buffered, and a waiting reader would not see the line
    // until exit.
    std::fflush(stdout);
    // Descriptor -1 stands for no mirror.
    emu->Run(pty->Master(), tee ? tee->Master() : -1, &gStop);
    pty.reset(); // the client sees the line hang up
    tee.reset();
    // The emulator holds the raw journal pointer, so it goes before closed() closes the file.
    emu.reset();
    return closed(journal);
}
} // namespace

int main(int argc, char** argv) {
    // Any other first word goes to lineMain, which turns down the modes it does not know.
    if (argc >= 3 && std::string(argv[1]) != "polhemus" && std::strncmp(argv[2], "pty:", 4) == 0)
        return lineMain(argc, argv);
    if (argc < 3 || std::string(argv[1]) != "polhemus" || std::strncmp(argv[2], "pty:", 4) != 0)
        return usage();
    const std::string link = argv[2] + 4;
    std::string modelName = "fastrak";
    int stations = 0;
    Options o;
    o.baud = 115200;
    vktrackemu::Faults faults;
    const bool parsed =
        parseOptions(argc, argv, o, [&](const std::string& a, const std::string& v) {
            if (a == "--model")
                modelName = v;
            else if (a == "--stations")
                stations = std::atoi(v.c_str());
            else if (a == "--fault")
                return parseFault(v, faults);
            else
                return false;
            return true;
        });
    if (!parsed) return usage();
    const vktrackemu::PolhemusModel* model = vktrackemu::FindPolhemusModel(modelName);
    // stations may be 0, the value when the option is not given, up to 4; a rate of 0 likewise
    // means not given.
    if (!model || stations < 0 || stations > 4 || o.rate < 0 || o.baud <= 0) return usage();
    std::FILE* journal = nullptr;
    if (!openJournal(o.journalPath, &journal)) return 1;
    std::string error;
    auto pty = vkstandin::PtyLink::Create(link, &error);
    if (!pty) {
        std::fprintf(stderr, "vktrackemu: %s\n", error.c_str());
        return 1;
    }
    catchStopSignals();
    std::printf("vktrackemu: polhemus %s on %s (%s)\n", model->key, link.c_str(),
                pty->SlaveName().c_str());
    std::fflush(stdout);
    vktrackemu::PolhemusEmulator emu(*model, stations, o.rate, o.seed, faults, o.pace, o.baud,
                                     journal);
    emu.Run(pty->Master(), -1, &gStop);
    pty.reset(); // the client sees the line hang up
    return closed(journal);
}
