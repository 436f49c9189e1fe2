// How long before a device cycle the render thread starts the block for it: learned from how
// long recent runs of blocks took (twice the longest, plus a millisecond, fading slowly), and
// doubled after the device ran short. Never a fixed block's time: the later the render starts,
// the newer the scene it renders. Times are CLOCK_MONOTONIC nanoseconds the caller reads, so
// the rule runs on any clock.
#pragma once

#include <cstdint>

namespace vkrender {

class RenderMargin {
public:
    static constexpr int64_t kMinNs = 1'000'000;
    static constexpr int64_t kMaxNs = 50'000'000;
    static constexpr int64_t kStartNs = 3'000'000;

    int64_t Ns() const { return marginNs_; }
    // A run of blocks began at `now` (no-op inside a run).
    void RunStarted(int64_t now);
    bool InRun() const { return runStart_ != 0; }
    // The run that began at RunStarted ended at `now`: the margin follows what it took.
    void RunEnded(int64_t now);
    // The device ran short before a run began: start earlier from now on.
    void Late();

private:
    int64_t marginNs_ = kStartNs;
    int64_t runStart_ = 0;
};

} // namespace vkrender
