/*
 * Turns counter readings into seconds by subtracting the start count and multiplying by the
 * seconds per count, worked out once in the constructor. Start and StartFrom set the base that
 * Sample and Elapsed measure from. Sample records its results for the getters, while Elapsed
 * leaves the timer's state as it was.
 */
#include "VkPerfTest.h"

VkPerfTest::VkPerfTest(const vk::MonotonicClock& clock) : clock_(&clock) {
    frequency_ = double(clock_->Frequency());
    secondsPerCount_ = frequency_ > 0 ? 1.0 / frequency_ : 0.0;
    valid_ = Start();
}

bool VkPerfTest::Start() {
    elapsed_ = rate_ = 0;
    samples_ = 0;
    startCount_ = currentCount_ = previousCount_ = 0;
    int64_t now = 0;
    valid_ = frequency_ > 0 && clock_->Read(now);
    if (valid_) startCount_ = currentCount_ = now;
    return valid_;
}

bool VkPerfTest::StartFrom(const VkPerfTest& other) {
    elapsed_ = rate_ = 0;
    samples_ = 0;
    previousCount_ = 0;
    startCount_ = currentCount_ = other.startCount_;
    valid_ = frequency_ > 0;
    return valid_;
}

bool VkPerfTest::Mark() {
    int64_t now = 0;
    if (!clock_->Read(now)) return false;
    currentCount_ = now;
    return true;
}

bool VkPerfTest::Sample() {
    int64_t now = 0;
    if (!valid_ || !clock_->Read(now)) return false;
    // The current count moves down before it is replaced, so the interval runs from the last
    // Sample, Mark or start, whichever came latest.
    previousCount_ = currentCount_;
    currentCount_ = now;
    elapsed_ = double(now - startCount_) * secondsPerCount_;
    interval_ = double(now - previousCount_) * secondsPerCount_;
    ++samples_;
    rate_ = 1.0 / interval_;
    return true;
}

double VkPerfTest::Elapsed() {
    int64_t now = 0;
    if (!clock_->Read(now)) return 0;
    return double(now - startCount_) * secondsPerCount_;
}
