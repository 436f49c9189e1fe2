// The high-resolution counter: CLOCK_MONOTONIC in nanoseconds, behind an interface that tests
// replace with a clock they move by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace vk {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // The counter now; false when it cannot be read.
    virtual bool Read(int64_t& count) const = 0;
    // Counts per second; not positive when the counter is unusable.
    virtual int64_t Frequency() const = 0;
};

// CLOCK_MONOTONIC, counting nanoseconds (frequency 1e9).
const MonotonicClock& SystemMonotonicClock();

// CLOCK_MONOTONIC now, in nanoseconds.
int64_t MonotonicNs();

// A clock that moves only when told to; safe to move from one thread while others read it.
class ManualMonotonicClock : public MonotonicClock {
public:
    explicit ManualMonotonicClock(int64_t frequency = 1000000000, int64_t start = 0)
        : frequency_(frequency), now_(start) {}

    bool Read(int64_t& count) const override;
    int64_t Frequency() const override { return frequency_.load(); }

    void Set(int64_t count) { now_.store(count); }
    void Advance(int64_t counts) { now_.fetch_add(counts); }
    // Advances by a number of nanoseconds converted to counts.
    void AdvanceNs(int64_t ns);
    void SetFrequency(int64_t frequency) { frequency_.store(frequency); }
    // While failing, Read answers false.
    void SetFailing(bool failing) { failing_.store(failing); }

private:
    std::atomic<int64_t> frequency_;
    std::atomic<int64_t> now_;
    std::atomic<bool> failing_{false};
};

} // namespace vk
