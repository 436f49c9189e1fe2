// Seconds on a monotonic counter since a start point; the tracking objects' clock.
#pragma once

#include "TrakTypes.h"

#include <cstdint>

class VKCLIENT_API TrakTimeBase {
public:
    TrakTimeBase() { Start(); }

    // Reads the frequency and sets start and last to the counter.
    void Start();
    // start = the counter
    void Restart();
    // last = the counter
    void Read();
    // (last - start) in seconds
    double Elapsed() const { return double(last_ - start_) * secondsPerTick_; }

    static int64_t Counter(); // nanoseconds on CLOCK_MONOTONIC
    static int64_t Frequency() { return 1000000000LL; }

private:
    double secondsPerTick_ = 1e-9;
    int64_t frequency_ = 1000000000LL;
    int64_t start_ = 0;
    int64_t last_ = 0;
};
