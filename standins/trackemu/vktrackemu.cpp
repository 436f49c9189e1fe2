// vktrackemu: a serial tracker on a pseudo-terminal, for tests and for people.
//   vktrackemu polhemus pty:LINK [--model fastrak|insidetrak|isotrak|isotrak2|is300|is600]
//              [--stations N] [--rate HZ] [--no-pace] [--baud N] [--fault F] [--journal FILE]
//              [--seed N]
// Faults (repeatable): bit-error:CODE, sensor-error:CHAR, drop:N, garble:N, stall:MS, silence,
// hangup:N (close the line after N records).
#include "PolhemusEmulator.h"
#include "PtyLink.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
volatile int gStop = 0;
void onSignal(int) {
    gStop = 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vktrackemu polhemus pty:LINK [--model NAME] [--stations N] [--rate HZ]\n"
                 "       [--no-pace] [--baud N] [--fault F]... [--journal FILE] [--seed N]\n"
                 "faults: bit-error:CODE sensor-error:CHAR drop:N garble:N stall:MS silence "
                 "hangup:N\n");
    return 2;
}

bool parseFault(const std::string& f, vktrackemu::Faults& faults) {
    const size_t colon = f.find(':');
    const std::string name = f.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : f.substr(colon + 1);
    const int n = std::atoi(value.c_str());
    if (name == "silence") {
        faults.silent = true;
    } else if (name == "sensor-error" && value.size() == 1) {
        faults.sensorError = value[0];
    } else if (value.empty() || n <= 0) {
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
} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "polhemus" || std::strncmp(argv[2], "pty:", 4) != 0)
        return usage();
    const std::string link = argv[2] + 4;
    std::string modelName = "fastrak", journalPath;
    int stations = 0, rate = 0, baud = 115200;
    unsigned seed = 1;
    bool pace = true;
    vktrackemu::Faults faults;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-pace") {
            pace = false;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--model")
            modelName = v;
        else if (a == "--stations")
            stations = std::atoi(v.c_str());
        else if (a == "--rate")
            rate = std::atoi(v.c_str());
        else if (a == "--baud")
            baud = std::atoi(v.c_str());
        else if (a == "--seed")
            seed = unsigned(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--journal")
            journalPath = v;
        else if (a == "--fault") {
            if (!parseFault(v, faults)) return usage();
        } else
            return usage();
    }
    const vktrackemu::PolhemusModel* model = vktrackemu::FindPolhemusModel(modelName);
    if (!model || stations < 0 || stations > 4 || rate < 0 || baud <= 0) return usage();
    std::FILE* journal = nullptr;
    if (!journalPath.empty() && !(journal = std::fopen(journalPath.c_str(), "w"))) {
        std::fprintf(stderr, "vktrackemu: cannot write %s\n", journalPath.c_str());
        return 1;
    }
    std::string error;
    auto pty = vkstandin::PtyLink::Create(link, &error);
    if (!pty) {
        std::fprintf(stderr, "vktrackemu: %s\n", error.c_str());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::printf("vktrackemu: polhemus %s on %s (%s)\n", model->key, link.c_str(),
                pty->SlaveName().c_str());
    std::fflush(stdout);
    vktrackemu::PolhemusEmulator emu(*model, stations, rate, seed, faults, pace, baud, journal);
    emu.Run(pty->Master(), &gStop);
    pty.reset(); // the client sees the line hang up
    if (journal) std::fclose(journal);
    std::printf("vktrackemu: closed\n");
    return 0;
}
