// Frame pacing of the test program: a ring of 16 samples of a millisecond clock, one every
// fourth frame, steers the sleep of each frame so that the mean frame time over the last 64
// frames meets the period, never sleeping longer than the period.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvt {

class FramePacer {
public:
    using Clock = std::function<int64_t()>;   // milliseconds
    using Sleeper = std::function<void(int)>; // sleeps that many milliseconds

    FramePacer(); // the monotonic clock and a real sleep
    void Replace(Clock clock, Sleeper sleeper);

    // Paces one frame for the period in milliseconds (nothing when it is negative).
    void Frame(int period);
    // Sleeps through the pacer's sleeper.
    void Sleep(int ms) const;

    int CurrentSleep() const { return sleep_; }
    double AverageFrame() const { return average_; }
    // "%5.1f" frames per second, refreshed once every 64 frames
    const std::string& RateText() const { return rate_; }

private:
    static constexpr int kSlots = 16;
    Clock clock_;
    Sleeper sleeper_;
    bool started_ = false;
    int counter_ = 0;
    int slot_ = 0;
    int64_t time_[kSlots] = {};
    int slotSleep_[kSlots] = {};
    int sleep_ = 0;
    double average_ = 0;
    std::string rate_;
};

} // namespace qvt
