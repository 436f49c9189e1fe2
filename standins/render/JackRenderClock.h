// Paces the render thread by an audio device: a block is due once the device has played
// enough that the block fits within `ahead` frames of what it has played. When the device says
// when its next cycle starts, a block that is not late yet waits until shortly before then (the
// margin RenderMargin learns from the render times of recent blocks), so that it is rendered
// from the newest scene: a head turn that arrives before the render starts is heard in that
// cycle. The device side (Played, Lost) never blocks,
// so it may be called from the audio callback. Once the device is lost the clock paces by real
// time instead.
#pragma once

#include "RenderClock.h"
#include "RenderMargin.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore.h>

namespace vkrender {

class JackRenderClock : public RenderClock {
public:
    explicit JackRenderClock(int64_t ahead);
    ~JackRenderClock() override;
    JackRenderClock(const JackRenderClock&) = delete;
    JackRenderClock& operator=(const JackRenderClock&) = delete;

    bool WaitUntilDue(int64_t frames, double rate) override;
    void Stop() override;
    // The device's own thread starter when it set one (before the render thread starts).
    bool StartThread(pthread_t* thread, void* (*body)(void*), void* arg) override;
    using ThreadStarter = std::function<bool(pthread_t*, void* (*)(void*), void*)>;
    void SetThreadStarter(ThreadStarter starter) { starter_ = std::move(starter); }

    // Device side: `frames` more frames went out; the next cycle starts at `nextCycleNs` on
    // CLOCK_MONOTONIC (0: not known, every block is rendered as soon as it fits). `shortCycle`:
    // the cycle wanted more than there was. `cycleStartNs`: when the cycle that played them
    // began (0: not known), beside when the device had said it would.
    void Played(int64_t frames, int64_t nextCycleNs = 0, bool shortCycle = false,
                int64_t cycleStartNs = 0) noexcept;
    // Device side: the device stopped for good.
    void Lost() noexcept;
    void SetAhead(int64_t frames) noexcept;

    int64_t played() const { return played_.load(std::memory_order_acquire); }
    int64_t ahead() const { return ahead_.load(std::memory_order_acquire); }
    bool lost() const { return lost_.load(std::memory_order_acquire); }
    // Blocks until the render thread waits for `frames` frames to become due, i.e. has
    // finished everything before them; false once stopped.
    bool WaitBlockedOn(int64_t frames);

private:
    // Waits until `marginNs` before the next cycle; false when woken before that.
    bool waitForCycle(int64_t marginNs);
    void blocked(); // the render thread has caught up

    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> nextCycle_{0};
    std::atomic<int64_t> short_{0};
    static constexpr int64_t kNoEarly = INT64_MIN;
    // the most a cycle began before its announced time since the render thread last looked
    std::atomic<int64_t> early_{kNoEarly};
    // render thread only: the margin before a cycle and the current run of blocks
    RenderMargin margin_;
    int64_t blockStart_ = 0; // where the block asked for next begins
    int64_t seenShort_ = 0;
    ThreadStarter starter_;
    std::atomic<int64_t> ahead_;
    std::atomic<bool> lost_{false};
    std::atomic<bool> stopped_{false};
    sem_t wake_; // posted by the device side and by Stop
    SteadyRenderClock fallback_;

    std::mutex waitMutex_; // the render thread's wait, for WaitBlockedOn
    std::condition_variable waitChanged_;
    int64_t blockedOn_ = -1;
};

} // namespace vkrender
