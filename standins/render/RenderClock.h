// What paces the render thread: the steady clock in real time, or a clock the caller advances.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vkrender {

class RenderClock {
public:
    virtual ~RenderClock() = default;
    // Blocks until `frames` frames (at `rate`) since the start are due; false once stopped.
    virtual bool WaitUntilDue(int64_t frames, double rate) = 0;
    // Wakes every waiter; later waits return false at once.
    virtual void Stop() = 0;
};

// Real time from the first wait. A thread that falls more than `maxLag` behind drops the lag
// instead of rushing to catch up.
class SteadyRenderClock : public RenderClock {
public:
    explicit SteadyRenderClock(std::chrono::milliseconds maxLag = std::chrono::milliseconds(500))
        : maxLag_(maxLag) {}
    bool WaitUntilDue(int64_t frames, double rate) override;
    void Stop() override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool started_ = false;
    std::chrono::steady_clock::time_point origin_;
    std::chrono::milliseconds maxLag_;
};

// Frames become due only when the owner advances the clock; tests use it to render a known
// amount and wait for it.
class ManualRenderClock : public RenderClock {
public:
    bool WaitUntilDue(int64_t frames, double rate) override;
    void Stop() override;
    void Advance(int64_t frames);
    // Blocks until the render thread has asked for more than `frames` frames, i.e. finished
    // everything up to `frames`; false once stopped.
    bool WaitRendered(int64_t frames);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    int64_t due_ = 0;
    int64_t asked_ = 0; // the frame count of the last wait
};

} // namespace vkrender
