/*
 * Measures time in nanosecond ticks of the monotonic clock, which does not jump when the system's
 * date is set.
 */
#include "TrakTimeBase.h"

#include <ctime>

int64_t TrakTimeBase::Counter() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void TrakTimeBase::Start() {
    frequency_ = Frequency();
    secondsPerTick_ = 1.0 / double(frequency_);
    start_ = last_ = Counter();
}

void TrakTimeBase::Restart() {
    start_ = Counter();
}

void TrakTimeBase::Read() {
    last_ = Counter();
}
