// Interval timer on the high-resolution counter.
#pragma once

#include "platform/MonotonicClock.h"

#include <cstdint>

class VkPerfTest {
public:
    // Reads the clock's frequency and starts the timer.
    explicit VkPerfTest(const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    virtual ~VkPerfTest() = default;

    // Start, but counting from the other timer's start.
    virtual bool StartFrom(const VkPerfTest& other);
    // Clears the samples and starts counting now; false when the frequency is not positive or
    // the counter cannot be read (the timer is then not valid).
    virtual bool Start();
    // Moves the current count to now.
    virtual bool Mark();
    // Takes a sample: elapsed time since the start, interval since the last sample, rate.
    virtual bool Sample();
    // Seconds since the start, 0 when the counter cannot be read.
    virtual double Elapsed();

    bool Valid() const { return valid_; }
    int Samples() const { return samples_; }
    int64_t StartCount() const { return startCount_; }
    int64_t CurrentCount() const { return currentCount_; }
    int64_t PreviousCount() const { return previousCount_; }
    double Frequency() const { return frequency_; }
    // Seconds from the start to the last sample.
    double SampledElapsed() const { return elapsed_; }
    double Interval() const { return interval_; }
    double Rate() const { return rate_; }
    double SecondsPerCount() const { return secondsPerCount_; }

private:
    const vk::MonotonicClock* clock_;
    bool valid_ = false;
    int samples_ = 0;
    int64_t startCount_ = 0;
    int64_t currentCount_ = 0;
    int64_t previousCount_ = 0;
    double frequency_ = 0;
    double elapsed_ = 0;
    double interval_ = 0;
    double rate_ = 0;
    double secondsPerCount_ = 0;
};
