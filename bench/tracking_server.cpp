// The tracking server's sampling loop against its device: frames published over frames produced
// by a four-station driver that paces itself at a fixed rate, and the CPU time per published
// frame beside that of trakpub publishing at the same rate in the same run.
//   tracking_server [SECONDS (30)] [RATE (240)]
#include "PacedTracker.h"
#include "ZetServer.h"

#include "ASyncTrakSlave.h"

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

extern char** environ;

namespace {

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Four stations at a fixed frame rate, each frame numbered in its samples.
class FourStations : public PacedTracker {
public:
    explicit FourStations(int rate) : PacedTracker(4, rate, "Paced") {}
    std::atomic<unsigned> produced{0};

protected:
    unsigned Fill() override {
        const unsigned n = ++produced;
        for (int s = 0; s < 4; ++s) samples_[size_t(s)].x = float(n);
        return 0xF;
    }
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 240;
    if (seconds < 1 || rate < 1 || rate > 2000) {
        std::fprintf(stderr, "usage: tracking_server [SECONDS] [RATE]\n");
        return 2;
    }
    const std::string prefix = "vkbench" + std::to_string(getpid()) + "_";
    setenv("VK_SHM_PREFIX", prefix.c_str(), 1);

    // The server in this process, publishing on device 4
    FourStations* driver = nullptr;
    unsigned published = 0, produced = 0;
    double serverCpu = 0;
    {
        ZetServer server;
        server.SetDriverFactory([&](int) { return driver = new FourStations(rate); });
        char a0[] = "bench", a1[] = "-s", a2[] = "0xF", a3[] = "-w", a4[] = "5";
        char* args[] = {a0, a1, a2, a3, a4};
        std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        if (!server.ParseOptions(5, args) || server.Open(9, 1, false) != 0) return 1;
        ASyncTrakSlave reader(4, 1);
        reader.Open();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        server.StartThread();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        server.StopThread(true);
        getrusage(RUSAGE_SELF, &after);
        published = reader.Count();
        produced = driver->produced.load();
        serverCpu = cpuSeconds(after) - cpuSeconds(before);
        server.Close();
    }

    // trakpub at the same rate, for the same time
    const std::string tool = std::string(BENCH_BIN_DIR) + "/trakpub";
    const std::string r = std::to_string(rate), t = std::to_string(seconds);
    const char* pubArgs[] = {tool.c_str(), "-d", "6", "-r", r.c_str(), "-t", t.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char**>(pubArgs), environ) !=
        0)
        return 1;
    int status = 0;
    rusage pubUsage{};
    wait4(pid, &status, 0, &pubUsage);
    const double pubCpu = cpuSeconds(pubUsage);
    const double pubFrames = double(rate) * seconds;

    const double ratio = produced ? double(published) / produced : 0;
    const double perFrame = published ? serverCpu / published : 0;
    const double pubPerFrame = pubCpu / pubFrames;
    std::printf("seconds %d rate %d stations 4\n", seconds, rate);
    std::printf("produced %u published %u published/produced %.4f\n", produced, published, ratio);
    std::printf("cpu per published frame: server %.2f us, trakpub %.2f us, ratio %.2f\n",
                perFrame * 1e6, pubPerFrame * 1e6, pubPerFrame > 0 ? perFrame / pubPerFrame : 0);
    return 0;
}
