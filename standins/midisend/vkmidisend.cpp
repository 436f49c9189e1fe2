// vkmidisend: sends MIDI time code, full frames and notes to a FIFO or a JACK MIDI port, for
// tests and people. Actions run in the order given.
#include "MidiSender.h"
#include "platform/MonotonicClock.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: vkmidisend --out fifo:PATH|jack:PORT [--wait S] ACTION...\n"
    "  --mtc FPS --from HH:MM:SS:FF --for S   quarter frames in real time (FPS 24, 25, 29.97, 30)\n"
    "  --full-frame HH:MM:SS:FF               one full-frame message (at the last --mtc rate, else "
    "30)\n"
    "  --note KEY:VEL[:CH] [--count N]        N note-ons (running status on a byte stream)\n";

// Defaults to 00:00:00:00, which is where --mtc starts when --from is left out.
struct TimeCode {
    int h = 0, m = 0, s = 0, f = 0;
};

// The extra %c catches trailing text: "01:00:00:00x" converts five items, not four, and is
// refused. The fields of t may have been overwritten even when this returns false.
bool parseTimeCode(const char* text, TimeCode* t) {
    char end = 0;
    return std::sscanf(text, "%d:%d:%d:%d%c", &t->h, &t->m, &t->s, &t->f, &end) == 4 && t->h >= 0 &&
           t->h < 24 && t->m >= 0 && t->m < 60 && t->s >= 0 && t->s < 60 && t->f >= 0 && t->f < 30;
}

// Frame-rate code and nominal frames per second of an FPS text.
bool parseRate(const std::string& fps, int* code, int* nominal, double* real) {
    // The text must match exactly, so "30.0" is refused. nominal counts frames within a time code
    // second, while real sets the pace of sending. The outputs stay untouched when nothing
    // matches.
    static const struct {
        const char* text;
        int code, nominal;
        double real;
    } rates[] = {
        {"24", 0, 24, 24}, {"25", 1, 25, 25}, {"29.97", 2, 30, 30000.0 / 1001}, {"30", 3, 30, 30}};
    for (const auto& r : rates)
        if (fps == r.text) {
            *code = r.code;
            *nominal = r.nominal;
            *real = r.real;
            return true;
        }
    return false;
}

// ns is a point on the CLOCK_MONOTONIC scale, not a duration. A point already past returns at
// once, and a signal resumes the wait for the same point, so interruptions do not lengthen it.
void sleepUntil(int64_t ns) {
    timespec t{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Sends quarter frames for the given time, four to a frame. Eight of them carry one complete time
// code, so it is split into eight pieces sent over two frames.
bool sendMtc(MidiSender& out, int code, int nominal, double real, const TimeCode& from,
             double seconds, std::string* error) {
    // Turns the start into a frame number: 01:00:00:00 at 25 frames is 3600 * 25 = 90000. A frame
    // field beyond the rate carries over, so 00:00:00:29 at 24 comes out as 00:00:01:05.
    const int64_t first = ((int64_t(from.h) * 60 + from.m) * 60 + from.s) * nominal + from.f;
    // Two seconds at 25 frames give 200 messages; 0 seconds gives none and still succeeds.
    const int64_t count = std::llround(seconds * real * 4);
    const double quarterNs = 1e9 / real / 4;
    const int64_t start = vk::MonotonicNs();
    for (int64_t k = 0; k < count; ++k) {
        // Each deadline is computed from start, not from the previous send, so delays do not add
        // up. At 29.97 the messages are about 8.34 ms apart.
        sleepUntil(start + int64_t(double(k) * quarterNs));
        // The frame stays fixed for a group of eight so that its pieces describe the same time.
        // Messages 0 to 7 carry first, 8 to 15 carry first + 2.
        const int64_t frame = first + 2 * (k / 8);
        const int f = int(frame % nominal);
        const int64_t secs = frame / nominal;
        const int s = int(secs % 60), m = int(secs / 60 % 60), h = int(secs / 3600 % 24);
        const int piece = int(k % 8);
        // Low half before high half, for frames, seconds, minutes and hours. The last piece shares
        // its bits between the top bit of the hour and the rate code: hour 17 with code 3 gives 1
        // | 6 = 7, sent as 0x77.
        const int values[8] = {f & 15, f >> 4, s & 15, s >> 4,
                               m & 15, m >> 4, h & 15, (h >> 4 & 1) | code << 1};
        if (!out.Send({0xF1, uint8_t(piece << 4 | values[piece])}, error)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // a reader that goes away is a write error, not the end of the process
    std::signal(SIGPIPE, SIG_IGN);
    std::string outName;
    double wait = 10;
    int i = 1;
    // Moves the shared index i onto the option's value, which is why i is declared outside the
    // loops. A missing value ends the program with status 2.
    auto value = [&](const char* opt) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vkmidisend: %s needs a value\n%s", opt, kUsage);
            std::exit(2);
        }
        return argv[++i];
    };
    // the output comes first wherever it is given
    for (i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--out"))
            outName = value("--out");
        else if (!std::strcmp(argv[i], "--wait"))
            wait = std::atof(value("--wait"));
    }
    if (outName.empty()) {
        std::fprintf(stderr, "vkmidisend: --out is missing\n%s", kUsage);
        return 2;
    }
    std::string error;
    auto out = MidiSender::Open(outName, wait, &error);
    if (!out) {
        std::fprintf(stderr, "vkmidisend: %s\n", error.c_str());
        return 1;
    }
    // These outlive a single action: --mtc overwrites them, and a later --full-frame takes its
    // rate code from here.
    int code = 3, nominal = 30;
    double real = 30;
    bool acted = false;
    for (i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool ok = true;
        // Already handled by the first pass; the value is stepped over too, or it would be taken
        // for an unknown argument.
        if (a == "--out" || a == "--wait") {
            ++i;
            continue;
        } else if (a == "--mtc") {
            const std::string fps = value("--mtc");
            if (!parseRate(fps, &code, &nominal, &real)) {
                std::fprintf(stderr, "vkmidisend: --mtc %s: not 24, 25, 29.97 or 30\n",
                             fps.c_str());
                return 2;
            }
            TimeCode from;
            double seconds = -1;
            // Looks one argument ahead, so --from and --for are accepted in either order and the
            // first other argument is left for the main loop.
            while (i + 1 < argc &&
                   (!std::strcmp(argv[i + 1], "--from") || !std::strcmp(argv[i + 1], "--for"))) {
                ++i;
                if (!std::strcmp(argv[i], "--from")) {
                    const char* t = value("--from");
                    if (!parseTimeCode(t, &from)) {
                        std::fprintf(stderr, "vkmidisend: --from %s: not HH:MM:SS:FF\n", t);
                        return 2;
                    }
                } else {
                    seconds = std::atof(value("--for"));
                }
            }
            // The initial -1 marks a missing --for; an explicit 0 passes.
            if (seconds < 0) {
                std::fprintf(stderr, "vkmidisend: --mtc needs --for S\n");
                return 2;
            }
            ok = sendMtc(*out, code, nominal, real, from, seconds, &error);
        } else if (a == "--full-frame") {
            const char* t = value("--full-frame");
            TimeCode tc;
            if (!parseTimeCode(t, &tc)) {
                std::fprintf(stderr, "vkmidisend: --full-frame %s: not HH:MM:SS:FF\n", t);
                return 2;
            }
            // The rate code sits above the five bits of the hour: code 3 at hour 1 gives 0x60 | 1
            // = 0x61.
            ok = out->Send({0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t(code << 5 | tc.h), uint8_t(tc.m),
                            uint8_t(tc.s), uint8_t(tc.f), 0xF7},
                           &error);
        } else if (a == "--note") {
            const char* t = value("--note");
            int key = -1, vel = -1, ch = 0;
            // Two converted numbers are enough, in which case ch stays 0. Channels are given as 0
            // to 15, the form the status byte uses.
            if (std::sscanf(t, "%d:%d:%d", &key, &vel, &ch) < 2 || key < 0 || key > 127 ||
                vel < 0 || vel > 127 || ch < 0 || ch > 15) {
                std::fprintf(stderr, "vkmidisend: --note %s: not KEY:VEL[:CH]\n", t);
                return 2;
            }
            long count = 1;
            if (i + 1 < argc && !std::strcmp(argv[i + 1], "--count")) {
                ++i;
                count = std::atol(value("--count"));
            }
            for (long n = 0; ok && n < count; ++n) {
                // The first note of an action carries its status byte, so a channel change between
                // actions is sent. For 60:100 three times, a byte stream gets 90 3C 64 3C 64 3C
                // 64, while JACK gets three full messages.
                if (n > 0 && out->RunningStatus())
                    ok = out->Send({uint8_t(key), uint8_t(vel)}, &error);
                else
                    ok = out->Send({uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}, &error);
            }
        } else {
            std::fprintf(stderr, "vkmidisend: unknown argument %s\n%s", a.c_str(), kUsage);
            return 2;
        }
        // Stops at the first failed action; those before it have already been sent.
        if (!ok) {
            std::fprintf(stderr, "vkmidisend: %s\n", error.c_str());
            return 1;
        }
        acted = true;
    }
    if (!acted) {
        std::fprintf(stderr, "vkmidisend: nothing to send\n%s", kUsage);
        return 2;
    }
    out->Finish();
    return 0;
}
