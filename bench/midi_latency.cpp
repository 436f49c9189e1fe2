// Quarter-frame arrival to clock update: a quarter frame written into a FIFO (or sent to a JACK
// MIDI port) until the sequence clock has acted on it, beside a bare FIFO write-to-read between
// two threads of the same process, the two taking turns in the same run.
#include "BenchTools.h"
#include "SeqClock.h"
#include "midi/RtMidiInPort.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times how long a two-byte quarter frame takes to make a SeqClock act, from just before it is
// sent to the stamp a sequence stores in Play. Each sample reads the old stamp, sends, then polls
// the atomic until it changes; reference samples taken the same way follow it, so both meet the
// same machine load. One benchmark feeds the clock through a FIFO, the other through a JACK server
// it spawns for itself. Both collect nanoseconds and hand them to report, which sets the counters
// and prints the percentiles.
constexpr int kSamples = 3000;
// 300 us of rest before a send, so that the receiver can go back to waiting and messages do not
// queue behind each other.
constexpr long kGapNs = 300000;

using bench::nap;
using bench::nowNs;
using bench::percentile;

// A sequence that never drifts: the clock's reaction ends with Play, which stamps.
struct StampingSequence : SeqClockTarget {
    // Starts at 0, so the first real stamp already differs from it.
    std::atomic<int64_t> at{0};
    double GetClockTime() override { return 0; }
    bool Pause() override { return true; }
    bool PostSeek(double) override { return true; }
    bool Play() override {
        at.store(nowNs(), std::memory_order_release);
        return true;
    }
    bool Stop() override { return true; }
    bool Rewind() override { return true; }
};

// Waits for a stamp newer than `before`; -1 after a second without one.
int64_t awaitStamp(const std::atomic<int64_t>& stamp, int64_t before) {
    // 100000 naps of 10 us make the second. The receiver takes the stamp itself, so this polling
    // step does not enter the result. The test is for a difference only, so callers must read
    // `before` ahead of sending.
    for (int i = 0; i < 100000; ++i) {
        int64_t s = stamp.load(std::memory_order_acquire);
        if (s != before) return s;
        nap(10000);
    }
    return -1;
}

// The reference path: a thread sleeps in poll, reads and stamps, while Sample writes from the
// caller's thread. The object owns the FIFO's path, the four descriptors and the thread.
struct BareFifo {
    std::string path;
    int reader = -1, writer = -1, stop[2] = {-1, -1};
    std::atomic<int64_t> at{0};
    std::thread thread;
    explicit BareFifo(const std::string& p) : path(p) {
        ::mkfifo(path.c_str(), 0600);
        // The reader comes first and without blocking, because a write-only open of a FIFO waits
        // for a reader; the other order would hang this single thread.
        reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer = ::open(path.c_str(), O_WRONLY);
        // Without the pipe no thread starts; the destructor allows for that, and Sample then times
        // out with -1.
        if (::pipe(stop) != 0) return;
        thread = std::thread([this] {
            uint8_t b[64];
            for (;;) {
                pollfd p[2] = {{reader, POLLIN, 0}, {stop[0], POLLIN, 0}};
                ::poll(p, 2, -1);
                // Stop is looked at before the FIFO, so a pending quarter frame cannot delay the
                // end.
                if (p[1].revents) return;
                if (::read(reader, b, sizeof b) > 0) at.store(nowNs(), std::memory_order_release);
            }
        });
    }
    ~BareFifo() {
        // The byte wakes the thread from its endless poll. It must be joined before the
        // descriptors it polls are closed.
        if (thread.joinable()) {
            [[maybe_unused]] ssize_t w = ::write(stop[1], "x", 1);
            thread.join();
        }
        for (int fd : {reader, writer, stop[0], stop[1]})
            if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    }
    // One sample: write to read.
    int64_t Sample() {
        const int64_t before = at.load(std::memory_order_acquire);
        const uint8_t qf[2] = {0xF1, 0x00};
        const int64_t t0 = nowNs();
        if (::write(writer, qf, 2) != 2) return -1;
        int64_t s = awaitStamp(at, before);
        return s < 0 ? -1 : s - t0;
    }
};

// The high nibble is the piece number and the low nibble its data, here 0: k = 9 gives piece 1,
// the byte 0x10.
uint8_t piece(int k) {
    return uint8_t((k % 8) << 4);
} // time code 00:00:00:00 at 24 fps

void report(benchmark::State& state, const char* what, const std::vector<int64_t>& midi,
            const std::vector<int64_t>& bare, double periodUs) {
    // Samples are in nanoseconds; from here on the figures are microseconds.
    const double mp99 = percentile(midi, 0.99) / 1000, bp99 = percentile(bare, 0.99) / 1000;
    const double mmed = percentile(midi, 0.5) / 1000, bmed = percentile(bare, 0.5) / 1000;
    // Manual time is expected in seconds, so the median is scaled back from microseconds.
    state.SetIterationTime(mmed * 1e-6);
    state.counters["midi_p99_us"] = mp99;
    state.counters["bare_fifo_p99_us"] = bp99;
    if (periodUs > 0) {
        state.counters["period_us"] = periodUs;
        // JACK hands MIDI over once per period, so one period is taken off as transport before
        // comparing. With a p99 of 1400 us, a period of 1333.3 us and a bare p99 of 40 us the
        // ratio is 1.67.
        state.counters["ratio"] = (mp99 - periodUs) / bp99;
        std::printf("%s: quarter frame to clock median %.1f us, p99 %.1f us; JACK period %.1f us; "
                    "bare FIFO write-to-read median %.1f us, p99 %.1f us; (p99 - period) / bare "
                    "p99 = %.2f (goal <= 2)\n",
                    what, mmed, mp99, periodUs, bmed, bp99, (mp99 - periodUs) / bp99);
    } else {
        state.counters["ratio"] = mp99 / bp99;
        std::printf(
            "%s: quarter frame to clock median %.1f us, p99 %.1f us; bare FIFO "
            "write-to-read median %.1f us, p99 %.1f us; ratio of the p99 %.2f (goal <= 2)\n",
            what, mmed, mp99, bmed, bp99, mp99 / bp99);
    }
}

void BM_MidiFifoLatency(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = "/tmp/vkmidibench" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        BareFifo bare(dir + "/bare");
        const std::string path = dir + "/midi";
        ::mkfifo(path.c_str(), 0600);
        ::setenv("VK_MIDI_IN0", ("fifo:" + path).c_str(), 1);
        StampingSequence seq;
        SeqClock clock;
        clock.Attach(&seq, 0);
        if (!clock.OpenMidiTimeCode(0)) {
            state.SkipWithError(clock.TimeCodeIn().LastResult().c_str());
            return;
        }
        // This open waits until the FIFO has a reader, so it comes after OpenMidiTimeCode has
        // succeeded.
        int out = ::open(path.c_str(), O_WRONLY);
        std::vector<int64_t> midi, plain;
        for (int k = 0; k < kSamples + 8 && out >= 0; ++k) {
            nap(kGapNs);
            const int64_t before = seq.at.load(std::memory_order_acquire);
            const uint8_t qf[2] = {0xF1, piece(k)};
            const int64_t t0 = nowNs();
            if (::write(out, qf, 2) != 2) break;
            // Frames 0 to 6 are sent without waiting for a stamp. The eighth, k = 7, completes the
            // time code, so at most 3001 of the 3008 sends are measured.
            if (k < 7) continue; // a whole time code first
            int64_t s = awaitStamp(seq.at, before);
            // A timeout drops the sample rather than ending the run.
            if (s > 0) midi.push_back(s - t0);
            nap(kGapNs);
            if (int64_t b = bare.Sample(); b > 0) plain.push_back(b);
        }
        if (out >= 0) ::close(out);
        // The input is closed before the sequence is detached, so that no quarter frame arrives
        // for a target that is going away.
        clock.CloseMidiTimeCode();
        clock.Attach(nullptr, 0);
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
        report(state, "MIDI over a FIFO", midi, plain, 0);
    }
}

bool onPath(const char* program) {
    std::string all = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The <= lets the last entry through: in "/usr/bin:/bin" the entries start at 0 and 9, and the
    // next start, 14, is past the length of 13.
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        if (::access((all.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

void BM_MidiJackLatency(benchmark::State& state) {
    if (!onPath("jackd")) {
        state.SkipWithError("no jackd");
        return;
    }
    for (auto _ : state) {
        // The process id keeps the server apart from others on the machine; as JACK_DEFAULT_SERVER
        // it is also the one that clients naming no server will join.
        const std::string name = "vkmidibench" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // 64 frames at 48000 Hz give a period of 1333.3 us.
        const char* argv[] = {"jackd", "-n", name.c_str(), "--no-realtime", "-d", "dummy", "-r",
                              "48000", "-p", "64",         nullptr};
        pid_t jackd = -1;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Output and errors of jackd are discarded, so they do not mix with the printed results.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&jackd, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            state.SkipWithError("cannot start jackd");
            return;
        }
        double period = 0;
        std::string error;
        // Up to 200 tries 50 ms apart, about 10 s. A server that never answers leaves period at 0,
        // which is tested before any measuring.
        for (int i = 0; i < 200 && !vkplatform::JackServerRunning(&error, &period); ++i)
            nap(50000000);
        const std::string dir = "/tmp/vkmidibench" + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        {
            // The enclosing block ends this object's life, and with it the FIFO, before the rmdir
            // below, which needs an empty directory.
            BareFifo bare(dir + "/bare");
            ::setenv("VK_MIDI_IN1", "jack:vkbench:mtc", 1);
            StampingSequence seq;
            SeqClock clock;
            clock.Attach(&seq, 0);
            std::vector<int64_t> midi, plain, jackBare;
            if (period <= 0 || !clock.OpenMidiTimeCode(1)) {
                state.SkipWithError(("JACK: " + error + clock.TimeCodeIn().LastResult()).c_str());
            } else {
                try {
                    // the plain primitive: a bare RtMidi callback on JACK's thread that stamps
                    std::atomic<int64_t> bareAt{0};
                    // Declared after bareAt and so destroyed before it: the callback holds a
                    // pointer to that atomic.
                    RtMidiIn bareIn(RtMidi::UNIX_JACK, "vkbenchbare");
                    // RtMidi drops timing messages by default, quarter frames among them; without
                    // this the callback would not see one.
                    bareIn.ignoreTypes(false, false, false);
                    bareIn.setCallback(
                        [](double, std::vector<unsigned char>*, void* at) {
                            static_cast<std::atomic<int64_t>*>(at)->store(
                                nowNs(), std::memory_order_release);
                        },
                        &bareAt);
                    bareIn.openVirtualPort("in");
                    RtMidiOut out(RtMidi::UNIX_JACK, "vkbenchsend");
                    RtMidiOut bareOut(RtMidi::UNIX_JACK, "vkbenchbaresend");
                    for (unsigned i = 0; i < out.getPortCount(); ++i) {
                        if (out.getPortName(i) == "vkbench:mtc") out.openPort(i, "out");
                        if (bareOut.getPortName(i) == "vkbenchbare:in") bareOut.openPort(i, "out");
                    }
                    nap(100000000); // the connections take a cycle or two
                    // Both outputs are timed by the same steps, so the two JACK paths differ only
                    // in who receives. A missing stamp gives -1.
                    auto send = [](RtMidiOut& to, std::atomic<int64_t>& at, int k) -> int64_t {
                        const int64_t before = at.load(std::memory_order_acquire);
                        const std::vector<unsigned char> qf = {0xF1, piece(k)};
                        const int64_t t0 = nowNs();
                        to.sendMessage(&qf);
                        int64_t s = awaitStamp(at, before);
                        return s > 0 ? s - t0 : -1;
                    };
                    for (int k = 0; k < kSamples + 8; ++k) {
                        nap(kGapNs);
                        const int64_t ours = send(out, seq.at, k);
                        if (k >= 7 && ours > 0) midi.push_back(ours);
                        if (k < 7) continue; // a whole time code first
                        nap(kGapNs);
                        if (int64_t b = send(bareOut, bareAt, k); b > 0) jackBare.push_back(b);
                        nap(kGapNs);
                        if (int64_t b = bare.Sample(); b > 0) plain.push_back(b);
                    }
                    out.closePort();
                    bareOut.closePort();
                    bareIn.closePort();
                } catch (const std::exception& e) {
                    state.SkipWithError(e.what());
                }
            }
            clock.CloseMidiTimeCode();
            clock.Attach(nullptr, 0);
            // Nothing is reported when setup failed, as there would be no samples to take
            // percentiles of.
            if (!midi.empty()) {
                // The period is held in seconds and report wants microseconds.
                report(state, "MIDI over JACK", midi, plain, period * 1e6);
                const double ours = percentile(midi, 0.99) / 1000;
                const double plainJack = percentile(jackBare, 0.99) / 1000;
                state.counters["bare_jack_p99_us"] = plainJack;
                std::printf("MIDI over JACK beside a bare RtMidi callback on JACK's thread: p99 "
                            "%.1f us against %.1f us, ratio %.2f\n",
                            ours, plainJack, ours / plainJack);
            }
        }
        ::rmdir(dir.c_str());
        ::kill(jackd, SIGTERM);
        int status = 0;
        // Waiting reaps the child and makes sure this server is gone before the function goes on.
        waitpid(jackd, &status, 0);
    }
}

// One iteration is enough, as the function takes its thousands of samples itself. With manual time
// the reported figure is the median it sets, not the length of the whole run.
BENCHMARK(BM_MidiFifoLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidiJackLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
