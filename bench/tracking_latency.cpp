// Publish-to-wake latency of the tracking shared memory between two processes, beside a plain
// futex ping-pong between the same two processes in the same run.
//
// The writer (this process) publishes a frame and stamps it; the reader (a forked child), blocked
// in WaitForNextData, notes when it woke and answers with a futex wake. The ping-pong does the
// same with a bare futex word; the two take turns. Both leave the receiver time to block before
// each frame.
#include "ASyncTrakMaster.h"
#include "ASyncTrakSlave.h"
#include "BenchTools.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <linux/futex.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 3000;
constexpr long kGapNs = 150000; // the receiver blocks before the next frame

using bench::nap;
using bench::nowNs;

void futexWait(std::atomic<uint32_t>* w, uint32_t seen) {
    syscall(SYS_futex, w, FUTEX_WAIT, seen, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>* w) {
    syscall(SYS_futex, w, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Shared between the two processes (an anonymous shared mapping made before the fork).
struct Shared {
    std::atomic<uint32_t> ping{0};  // writer -> reader, the bare futex frames
    std::atomic<uint32_t> pong{0};  // reader -> writer, after every frame
    std::atomic<uint32_t> ready{0}; // the reader has opened its bin
    int64_t stamp = 0;
    int64_t pingLatency[kFrames];
    int64_t trackLatency[kFrames];
};

void awaitPong(Shared* s, uint32_t want) {
    uint32_t v;
    while ((v = s->pong.load()) < want) futexWait(&s->pong, v);
}

void answer(Shared* s) {
    s->pong.fetch_add(1);
    futexWake(&s->pong);
}

[[noreturn]] void reader(Shared* s) {
    ASyncTrakSlave r;
    if (!r.Open()) _exit(1);
    unsigned last = r.Count();
    s->ready = 1;
    answer(s);
    for (int i = 0; i < kFrames; ++i) {
        // a bare futex ping
        uint32_t v;
        while ((v = s->ping.load()) == uint32_t(i)) futexWait(&s->ping, v);
        s->pingLatency[i] = nowNs() - s->stamp;
        answer(s);
        // a tracking frame
        if (!r.WaitForNextData(last, 2000)) _exit(2);
        const int64_t woke = nowNs();
        if (!r.Secure(1000)) _exit(3);
        last = r.Count();
        const double stamped = r.TimeIn();
        r.Release();
        s->trackLatency[i] = woke - int64_t(stamped * 1e9);
        answer(s);
    }
    _exit(0);
}

double percentile(std::vector<int64_t> v, double p) {
    std::sort(v.begin(), v.end());
    return double(v[size_t(p * double(v.size() - 1))]);
}

void BM_TrackingLatency(benchmark::State& state) {
    if (!std::getenv("VK_SHM_PREFIX"))
        setenv("VK_SHM_PREFIX", ("vkbench" + std::to_string(getpid()) + "_").c_str(), 1);
    for (auto _ : state) {
        void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        auto* s = new (mem) Shared();
        ASyncTrakMaster master;
        if (!master.Open()) {
            state.SkipWithError("cannot open the bin");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) reader(s);

        uint32_t pongs = 0;
        awaitPong(s, ++pongs); // the reader opened the bin
        // the two kinds of frame take turns, so that both meet the same load of the machine
        for (int i = 0; i < kFrames; ++i) {
            nap(kGapNs);
            s->stamp = nowNs();
            s->ping.fetch_add(1);
            futexWake(&s->ping);
            awaitPong(s, ++pongs);
            nap(kGapNs);
            if (!master.Secure(1000)) break;
            master.SetTimeIn(double(nowNs()) * 1e-9);
            master.Publish(0);
            master.Release();
            awaitPong(s, ++pongs);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the reader failed");
            munmap(mem, sizeof(Shared));
            return;
        }
        const std::vector<int64_t> ping(s->pingLatency, s->pingLatency + kFrames);
        const std::vector<int64_t> track(s->trackLatency, s->trackLatency + kFrames);
        munmap(mem, sizeof(Shared));
        const double pingMedian = percentile(ping, 0.5), pingP99 = percentile(ping, 0.99);
        const double trackMedian = percentile(track, 0.5), trackP99 = percentile(track, 0.99);
        state.SetIterationTime(trackMedian * 1e-9);
        state.counters["track_median_us"] = trackMedian / 1000.0;
        state.counters["track_p99_us"] = trackP99 / 1000.0;
        state.counters["futex_median_us"] = pingMedian / 1000.0;
        state.counters["futex_p99_us"] = pingP99 / 1000.0;
        state.counters["ratio_median"] = trackMedian / pingMedian;
        state.counters["ratio_p99"] = trackP99 / pingP99;
        std::printf(
            "tracking publish-to-wake: median %.1f us, p99 %.1f us; futex ping-pong: median "
            "%.1f us, p99 %.1f us; ratio at the median %.2f (goal <= 2)\n",
            trackMedian / 1000.0, trackP99 / 1000.0, pingMedian / 1000.0, pingP99 / 1000.0,
            trackMedian / pingMedian);
    }
}

BENCHMARK(BM_TrackingLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
