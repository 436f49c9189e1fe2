// Lateness of a sequence's events played against vkrenderd's event clock: 2000 events a second
// for 30 s. Prints
//   1. p99 event lateness / (the clock's poll period + p99 lateness of a bare 1 ms timerfd
//      measured in the same run)                                          goal <= 1.2
//   2. p99 lateness of the last 5 s / of the first 5 s                    goal <= 1.5
// Runs in a private network namespace.
#include "AttributeValue.h"
#include "BackgroundProcess.h"
#include "BenchTools.h"
#include "EventListClock.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "ProcessRunner.h"
#include "Sequence.h"

#include <QsaVaneSelectInterface.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <sys/timerfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 2000;
constexpr double kSeconds = 30;

double p99(const std::vector<double>& v) {
    return bench::percentile(v, 0.99);
}

using bench::now;

// Lateness of each expiry of a bare 1 ms timerfd, for `seconds`.
std::vector<double> bareTimer(double seconds) {
    std::vector<double> late;
    int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) return late;
    itimerspec spec{};
    spec.it_interval.tv_nsec = 1000000;
    // The first expiry must be nonzero, since a zero it_value leaves a timerfd disarmed whatever
    // the interval is.
    spec.it_value.tv_nsec = 1000000;
    const double start = now();
    ::timerfd_settime(fd, 0, &spec, nullptr);
    // A read returns how many expiries have passed since the last one, so the schedule survives a
    // late wake-up: after 5 expiries a read of 3 gives 8, and the lateness is taken against 8 ms.
    // Merged expiries add one entry, not three.
    uint64_t expected = 0;
    while (now() - start < seconds) {
        uint64_t n = 0;
        if (::read(fd, &n, sizeof n) != ssize_t(sizeof n)) break;
        expected += n;
        late.push_back(now() - start - double(expected) * 1e-3);
    }
    ::close(fd);
    return late;
}

} // namespace

int main() {
    if (!vktest::EnterPrivateNetwork()) return 1;
    char templ[] = "/tmp/bench-sequencer-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    vktest::BackgroundProcess server(
        {vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--store", dir + "/store"});
    // The server has to be listening before the engine below is given its interface.
    if (!server.WaitForOutput("listening")) {
        std::fprintf(stderr, "sequencer: vkrenderd did not start\n");
        return 1;
    }
    QsaVaneSelectInterface tcp(QsaVaneSelectInterface::TCP, "127.0.0.1", 1);
    MLEngine engine(tcp.Ptr());
    std::vector<double> late;
    double bare = 0;
    {
        ML2Seq seq(&engine);
        seq.SetMessageSink(
            [](const char* c, const char* t) { std::fprintf(stderr, "%s: %s\n", c, t); });
        std::vector<AttributeValue*> events;
        const int count = int(kRate * kSeconds);
        // Event k is due at k / 2000 s, so the 60000 events run from 0 to 29.9995 s. The x
        // coordinate climbs from 0 to 0.99 and starts over every 100 events, or 50 ms.
        for (int k = 0; k < count; ++k) {
            events.push_back(new AttributeValue(387, 0, double(k) / kRate));
            events.back()->SetVector(float(k % 100) * 0.01f, 1, 0);
        }
        Sequence* s = seq.CurrentSequence();
        s->MergeEvents(events);
        for (AttributeValue* e : events) delete e;
        // Runs on its own thread during playback, so both measurements meet the same machine load.
        // The async policy is needed, as a deferred task would not start until get(). If play is
        // refused, the return still waits for this thread, because the future's destructor blocks.
        auto timer = std::async(std::launch::async, [] { return bareTimer(kSeconds); });
        if (!seq.Play()) {
            std::fprintf(stderr, "sequencer: play was not taken\n");
            return 1;
        }
        // Blocks for the timer's whole 30 s; the loop below then waits out whatever is left of the
        // sequence.
        bare = p99(timer.get());
        while (seq.GetPlayState() == Sequence::kPlay)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        late = s->Lateness();
        seq.Stop();
    }
    // At least 20000 entries are needed so that the two windows of 10000 below cannot overlap or
    // run past the ends.
    if (late.size() < size_t(kRate * 10)) {
        std::fprintf(stderr, "sequencer: only %zu events played\n", late.size());
        return 1;
    }
    const size_t window = size_t(kRate * 5);
    const std::vector<double> first(late.begin(), late.begin() + window),
        last(late.end() - window, late.end());
    // In seconds like the latenesses, so it can be added to the timer's p99 and scaled to
    // milliseconds for printing.
    const double poll = EventListClock::kPollInterval;
    std::printf("events %zu; lateness p99 %.3f ms (first 5 s %.3f, last 5 s %.3f); "
                "bare timerfd p99 %.3f ms; poll %.1f ms\n",
                late.size(), p99(late) * 1e3, p99(first) * 1e3, p99(last) * 1e3, bare * 1e3,
                poll * 1e3);
    std::printf("p99 lateness / (poll period + bare timerfd p99): %.3f (goal <= 1.2)\n",
                p99(late) / (poll + bare));
    // The floor of one microsecond keeps a first window with almost no lateness from dividing by
    // zero or blowing up the ratio.
    std::printf("p99 lateness last 5 s / first 5 s:             %.3f (goal <= 1.5)\n",
                p99(last) / std::max(p99(first), 1e-6));
    return 0;
}
