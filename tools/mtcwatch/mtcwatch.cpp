// mtcwatch DEVICE [--for S]: follows MIDI time code on input device DEVICE with a play head of
// its own and prints what the time code asks of it, one line each: "seek T", "play at T",
// "pause", "stop", "rewind". Prints "ready" once the input is open, and at the end
// "last T dropped N".
#include "SeqClock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// A sequence that is only a play head: seeks take effect at once.
class PlayHead : public SeqClockTarget {
public:
    double GetClockTime() override { return clock_.GetTime(); }
    bool Pause() override {
        if (clock_.GetState() == SeqClock::kRunning) say("pause");
        return clock_.Pause();
    }
    bool PostSeek(double t) override {
        clock_.SetTime(t);
        say("seek %.3f", t);
        return true;
    }
    bool Play() override {
        if (clock_.GetState() == SeqClock::kRunning) return true;
        const double at = clock_.GetTime(); // standing still until it resumes
        clock_.Resume();
        say("play at %.3f", at);
        return true;
    }
    bool Stop() override {
        say("stop");
        return clock_.Stop();
    }
    bool Rewind() override {
        say("rewind");
        return clock_.Rewind();
    }

private:
    template <class... A> void say(const char* format, A... a) {
        std::printf(format, a...);
        std::printf("\n");
        std::fflush(stdout);
    }
    SeqClock clock_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mtcwatch DEVICE [--for S]\n");
        return 2;
    }
    const int device = std::atoi(argv[1]);
    double seconds = 10;
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--for")) seconds = std::atof(argv[++i]);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // before any thread starts

    PlayHead head;
    SeqClock clock;
    clock.Attach(&head, 0);
    if (!clock.OpenMidiTimeCode(device)) {
        std::fprintf(stderr, "mtcwatch: %s\n", clock.TimeCodeIn().LastResult().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    timespec t{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    sigtimedwait(&stop, nullptr, &t);
    const unsigned long long lost = clock.TimeCodeIn().PortDropped();
    clock.CloseMidiTimeCode();
    clock.Attach(nullptr, 0);
    if (lost) std::printf("lost on the way in %llu\n", lost);
    std::printf("last %.3f dropped %llu\n", clock.LastTimeCodeTime(),
                (unsigned long long)clock.TimeCodeIn().Dropped());
    return 0;
}
