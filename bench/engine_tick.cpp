// Cost and lateness of the engine's tick. Prints three ratios:
//   1. p99 tick cost / tick period, 64 sources x 16 listeners over TCP to vkrenderd
//   2. p99 tick cost / tick period, 128 sources x 16 listeners on an in-process connection that
//      only counts calls
//   3. p99 lateness of the engine's ticks / p99 lateness of a bare timerfd of the same period
// Every source orbits and tracks a station, every listener tracks one (published in-process).
// Runs in a private network namespace.
#include "ASyncTrakMaster.h"
#include "BackgroundProcess.h"
#include "BenchTools.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ProcessRunner.h"
#include "RecordingConnection.h"

#include <QsaVaneSelectInterface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double p99(const std::vector<double>& v) {
    return bench::percentile(v, 0.99);
}

// Every station of devices 1 and 2 active with a pose.
struct Stations {
    ASyncTrakMaster device1{1, 1}, device2{2, 1};
    Stations() {
        for (ASyncTrakMaster* m : {&device1, &device2}) {
            m->Open();
            m->Secure(1000);
            m->SetUnits(kTrakMeters);
            m->SetComponents(kTrakPosition | kTrakEuler);
            m->SetStationMask(0xFFFFFFFFu);
            for (int s = 0; s < 32; ++s) m->Set(s, vctr6{0.1f * float(s), 0.2f, 1.5f, 0.3f, 0, 0});
            m->Publish(1);
            m->Release();
        }
    }
};

void setUp(MLEngine& engine, int listeners, int sources, int period) {
    CritSecLock guard(engine.GetLock());
    engine.SetInt(0, 129, listeners);
    engine.SetInt(0, 130, sources);
    engine.SetInt(0, 132, 4);
    engine.SetInt(0, 178, period);
    if (!engine.Control(0, 136)) {
        std::fprintf(stderr, "engine_tick: the engine did not start\n");
        std::exit(1);
    }
    for (int i = 0; i < sources; ++i) {
        engine.SetFloat(i, 394, 45);
        engine.SetInt(i, 395, 1);
        engine.SetInt(i, 413, 32 + i % 64); // devices 1 and 2
    }
    for (int i = 0; i < listeners; ++i) engine.SetInt(i, 259, 32 + i);
}

// p99 of the cost of Tick, called by hand between the timer's ticks.
double tickCost(MLEngine& engine, int ticks) {
    std::vector<double> cost;
    for (int i = 0; i < ticks; ++i) {
        CritSecLock guard(engine.GetLock());
        const auto t0 = Clock::now();
        engine.Tick(0.005);
        cost.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return p99(cost);
}

// Times of the update_audio calls, which the engine sends once per tick.
struct TimedConnection : RecordingConnection {
    std::mutex m;
    std::vector<Clock::time_point> commits;
    int update_audio() override {
        std::lock_guard lock(m);
        commits.push_back(Clock::now());
        return 1;
    }
};

// How far each wake strays from the period after the wake before it.
std::vector<double> lateness(const std::vector<Clock::time_point>& t, double period) {
    std::vector<double> late;
    for (size_t k = 1; k < t.size(); ++k)
        late.push_back(std::fabs(std::chrono::duration<double>(t[k] - t[k - 1]).count() - period));
    return late;
}

std::vector<Clock::time_point> bareTimer(int periodMs, int wakes) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec spec{};
    spec.it_value.tv_nsec = 1;
    spec.it_interval.tv_nsec = long(periodMs) * 1000000L;
    timerfd_settime(fd, 0, &spec, nullptr);
    std::vector<Clock::time_point> t;
    while (int(t.size()) < wakes) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        uint64_t n;
        if (read(fd, &n, sizeof n) == sizeof n) t.push_back(Clock::now());
    }
    close(fd);
    return t;
}

} // namespace

int main() {
    if (!vktest::EnterPrivateNetwork()) return 1;
    char templ[] = "/tmp/engine-tick-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    setenv("VK_SHM_PREFIX", ("enginetick" + std::to_string(getpid()) + "-").c_str(), 1);
    Stations stations;

    double tcpRatio = 0;
    {
        vktest::BackgroundProcess server(
            {vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--store", dir + "/store"});
        if (!server.WaitForOutput("listening")) {
            std::fprintf(stderr, "engine_tick: vkrenderd did not start\n");
            return 1;
        }
        QsaVaneSelectInterface tcp(QsaVaneSelectInterface::TCP, "127.0.0.1", 1);
        MLEngine engine(tcp.Ptr());
        setUp(engine, 16, 64, -1);
        const double period = engine.TimerPeriod() / 1000.0;
        tickCost(engine, 200); // warm up
        tcpRatio = tickCost(engine, 2000) / period;
        std::printf("tcp: period %.3f ms\n", period * 1000);
    }

    double countRatio = 0;
    {
        RecordingConnection counting;
        counting.record = false;
        counting.maxSources = 128;
        MLEngine engine(&counting);
        setUp(engine, 16, 128, -1);
        const double period = engine.TimerPeriod() / 1000.0;
        tickCost(engine, 200);
        countRatio = tickCost(engine, 5000) / period;
        std::printf("in-process: period %.3f ms\n", period * 1000);
    }

    double lateRatio = 0;
    {
        TimedConnection timed;
        timed.record = false;
        MLEngine engine(&timed);
        setUp(engine, 16, 64, 5);
        const int wakes = 1000;
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(timed.m);
            if (timed.commits.size() >= size_t(wakes)) break;
        }
        std::vector<Clock::time_point> engineTicks;
        {
            std::lock_guard lock(timed.m);
            engineTicks.assign(timed.commits.end() - wakes, timed.commits.end());
        }
        std::vector<Clock::time_point> bare = bareTimer(5, wakes);
        const double engineLate = p99(lateness(engineTicks, 0.005));
        const double bareLate = p99(lateness(bare, 0.005));
        lateRatio = bareLate > 0 ? engineLate / bareLate : 0;
        std::printf("lateness p99: engine %.1f us, bare timerfd %.1f us\n", engineLate * 1e6,
                    bareLate * 1e6);
        CritSecLock guard(engine.GetLock());
        engine.Control(0, 135);
    }

    std::printf("p99 tick cost / period, 64 x 16 over TCP:        %.4f (goal <= 0.05)\n", tcpRatio);
    std::printf("p99 tick cost / period, 128 x 16 counting calls: %.4f (goal <= 0.01)\n",
                countRatio);
    std::printf("p99 tick lateness / bare timerfd lateness:       %.3f (goal <= 1.5)\n", lateRatio);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
