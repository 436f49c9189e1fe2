// How long before a device cycle the render thread starts the block for it: learned from how
// long recent runs of blocks took (twice the longest, plus a millisecond, fading slowly), plus
// the most a recent cycle came before the device had said it would (a device catching up after
// a late cycle), and doubled after the device ran short. Never a fixed block's time: the later the
// render starts, the newer the scene it renders. Times are CLOCK_MONOTONIC nanoseconds the caller
// reads, so the rule runs on any clock.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vkrender {

class RenderMargin {
public:
    static constexpr int64_t kMinNs = 1'000'000;
    static constexpr int64_t kMaxNs = 50'000'000;
    static constexpr int64_t kStartNs = 3'000'000;

    int64_t Ns() const { return std::min(marginNs_ + earlyNs_, kMaxNs); }
    // A run of blocks began at `now` (no-op inside a run).
    void RunStarted(int64_t now);
    bool InRun() const { return runStart_ != 0; }
    // The run that began at RunStarted ended at `now`: the margin follows what it took.
    void RunEnded(int64_t now);
    // The device ran short before a run began: start earlier from now on.
    void Late();
    // A cycle began `early` nanoseconds before the time the device had given for it (negative:
    // after it).
    void CycleEarly(int64_t early);

private:
    int64_t marginNs_ = kStartNs;
    int64_t earlyNs_ = 0;
    int64_t runStart_ = 0;
};

} // namespace vkrender
