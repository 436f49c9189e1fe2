// The magnetic tracker library driver in the tracking server: four stations at 240 Hz from the
// stand-in library for SECONDS. Frames published over frames the library produced, duplicates,
// the time from a frame being ready in the library to a reader being woken, and the CPU time
// per published frame (the server's and the library's threads) beside that of trakpub publishing at
// the same rate in the same run.
//   tracking_vendor [SECONDS (60)]
#include "PolhemusLib.h"
#include "ZetServer.h"

#include "ASyncTrakSlave.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// User and system time together, in seconds.
double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
// The watcher subtracts the library's ready time from this value, so the two must use the same
// clock.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds < 1) {
        std::fprintf(stderr, "usage: tracking_vendor [SECONDS]\n");
        return 2;
    }
    const std::string prefix = "vkbenchv" + std::to_string(getpid()) + "_";
    // Both variables have to be in place before the server and the driver are opened.
    setenv("VK_SHM_PREFIX", prefix.c_str(), 1);
    setenv("VK_PDI_SIM", "sensors=4", 1);

    // Set by the factory lambda when the server asks for its driver. The code after StartThread
    // dereferences it straight away, so the factory must have run by then.
    Polhemus* driver = nullptr;
    unsigned published = 0, duplicates = 0;
    int64_t firstFrame = -1, lastFrame = -1;
    double serverCpu = 0;
    std::vector<double> latencyMs;
    {
        ZetServer server;
        server.SetDriverFactory([&](int) { return driver = new Polhemus(); });
        // Option -w 5 names the slot that the reader below opens as index 4.
        char a0[] = "bench", a1[] = "-s", a2[] = "0xF", a3[] = "-w", a4[] = "5";
        char* args[] = {a0, a1, a2, a3, a4};
        std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        if (!server.ParseOptions(5, args) || server.Open(10, 1, false) != 0) return 1;
        ASyncTrakSlave reader(4, 1); // slot 5
        reader.Open();
        std::atomic<bool> done{false};
        double watcherCpu = 0; // the reader's own cost is not the server's
        // The watcher alone writes latencyMs, duplicates and watcherCpu, and main reads them only
        // after join, so they need no lock.
        std::thread watcher([&] {
            rusage start{}, end{};
            // RUSAGE_THREAD reports the calling thread, so both readings must be made inside the
            // watcher.
            getrusage(RUSAGE_THREAD, &start);
            unsigned last = reader.Count();
            // A value far from any expected position, so that the first frame is not taken for a
            // duplicate.
            float previous = -1e9f;
            while (!done.load()) {
                // The 100 ms limit also bounds how long the loop takes to notice done once frames
                // stop.
                if (!reader.WaitForNextData(last, 100)) continue;
                const int64_t woken = nowNs();
                const int64_t frame = driver->LastFrameCount();
                const int64_t ready = frame >= 0 ? vkpdi_frame_ready_ns(uint32_t(frame)) : 0;
                // The driver may already have moved on to a newer frame than the one that caused
                // the wake; if that one became ready after woken, the sample is dropped. A
                // difference of 250000 ns is stored as 0.25 ms.
                if (ready > 0 && woken >= ready) latencyMs.push_back((woken - ready) * 1e-6);
                if (!reader.Secure(20)) continue;
                last = reader.Count();
                vctr6 v;
                reader.Get(0, v);
                reader.Release();
                if (v.x == previous) ++duplicates;
                previous = v.x;
            }
            getrusage(RUSAGE_THREAD, &end);
            watcherCpu = cpuSeconds(end) - cpuSeconds(start);
        });
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        server.StartThread();
        // A frame count of 0 or more shows that the library has delivered; the baselines below are
        // taken only then.
        while (driver->LastFrameCount() < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const unsigned startCount = reader.Count();
        firstFrame = driver->LastFrameCount();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The server is stopped before the final count and frame number are read, so that neither
        // moves between the two reads.
        server.StopThread(true);
        getrusage(RUSAGE_SELF, &after);
        published = reader.Count() - startCount;
        lastFrame = driver->LastFrameCount();
        done = true;
        watcher.join();
        // RUSAGE_SELF covers every thread of the process, the watcher included, so its share is
        // taken off. The join must come first, as watcherCpu is set at the thread's end.
        serverCpu = cpuSeconds(after) - cpuSeconds(before) - watcherCpu;
        server.Close();
    }

    const std::string tool = std::string(BENCH_BIN_DIR) + "/trakpub";
    const std::string t = std::to_string(seconds);
    const char* pubArgs[] = {tool.c_str(), "-d", "6", "-r", "240", "-t", t.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char**>(pubArgs), environ) !=
        0)
        return 1;
    int status = 0;
    rusage pubUsage{};
    // wait4 returns the usage of this child alone, so the server's run above does not enter into
    // it.
    wait4(pid, &status, 0, &pubUsage);
    // Uses the nominal frame count, for example 240 x 60 = 14400, not a counted one.
    const double pubPerFrame = cpuSeconds(pubUsage) / (240.0 * seconds);

    const double produced = double(lastFrame - firstFrame);
    std::sort(latencyMs.begin(), latencyMs.end());
    auto pct = [&](double p) {
        // Needs the sorted vector. The index is rounded down without interpolation: with 101
        // samples p50 is element 50 and p99 element 99.
        return latencyMs.empty() ? 0.0 : latencyMs[size_t(p * double(latencyMs.size() - 1))];
    };
    const double perFrame = published ? serverCpu / published : 0;
    std::printf("seconds %d rate 240 stations 4\n", seconds);
    std::printf("produced %.0f published %u published/produced %.4f duplicates %u\n", produced,
                published, produced > 0 ? published / produced : 0, duplicates);
    std::printf("frame ready -> reader woken: p50 %.3f ms p99 %.3f ms (%zu frames)\n", pct(0.5),
                pct(0.99), latencyMs.size());
    std::printf("cpu per published frame: server %.2f us, trakpub %.2f us, ratio %.2f\n",
                perFrame * 1e6, pubPerFrame * 1e6, pubPerFrame > 0 ? perFrame / pubPerFrame : 0);
    return 0;
}
