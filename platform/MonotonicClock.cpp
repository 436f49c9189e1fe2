/*
 * Supplies monotonic time as counts with a frequency, either from the system clock or from a
 * manual clock that moves when told to.
 */
#include "platform/MonotonicClock.h"

#include <time.h>

namespace vk {

namespace {

class SystemClock : public MonotonicClock {
public:
    bool Read(int64_t& count) const override {
        count = MonotonicNs();
        return true;
    }
    int64_t Frequency() const override { return 1000000000; }
};

} // namespace

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const MonotonicClock& SystemMonotonicClock() {
    static const SystemClock clock;
    return clock;
}

bool ManualMonotonicClock::Read(int64_t& count) const {
    // A failed read leaves count as it was.
    if (failing_.load()) return false;
    count = now_.load();
    return true;
}

// At 10,000,000 counts a second, 1500 ns adds 15 counts. Fractions are dropped on each call, so
// two steps of 50 ns add nothing where one of 100 ns adds 1.
void ManualMonotonicClock::AdvanceNs(int64_t ns) {
    // counts = ns * frequency / 1e9, without overflow for the frequencies tests use
    now_.fetch_add(int64_t((__int128)ns * frequency_.load() / 1000000000));
}

} // namespace vk
