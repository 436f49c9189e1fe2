#include "JackRenderClock.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace vkrender {

JackRenderClock::JackRenderClock(int64_t ahead) : ahead_(ahead) {
    sem_init(&wake_, 0, 0);
}

JackRenderClock::~JackRenderClock() {
    sem_destroy(&wake_);
}

bool JackRenderClock::WaitUntilDue(int64_t frames, double rate) {
    bool announced = false;
    while (!stopped_.load(std::memory_order_acquire)) {
        if (lost_.load(std::memory_order_acquire)) return fallback_.WaitUntilDue(frames, rate);
        const int64_t played = played_.load(std::memory_order_acquire);
        if (const int64_t early = early_.exchange(kNoEarly, std::memory_order_acq_rel);
            early != kNoEarly)
            margin_.CycleEarly(early);
        if (frames <= played + ahead_.load()) {
            // a block that begins before what was played is late (the device ran short): it goes
            // at once, and later runs start earlier; any other waits for its time
            const int64_t shortCycles = short_.load(std::memory_order_acquire);
            const bool late = blockStart_ < played || shortCycles != seenShort_;
            seenShort_ = shortCycles;
            if (late) margin_.Late();
            if (late || margin_.InRun() || waitForCycle(margin_.Ns())) {
                margin_.RunStarted(vk::MonotonicNs());
                blockStart_ = frames;
                return true;
            }
            continue;
        }
        blocked();
        if (!announced) {
            announced = true;
            std::lock_guard lock(waitMutex_);
            blockedOn_ = frames;
            waitChanged_.notify_all();
        }
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
    }
    return false;
}

void JackRenderClock::Stop() {
    stopped_.store(true, std::memory_order_release);
    sem_post(&wake_);
    fallback_.Stop();
    std::lock_guard lock(waitMutex_);
    waitChanged_.notify_all();
}

bool JackRenderClock::waitForCycle(int64_t marginNs) {
    const int64_t next = nextCycle_.load(std::memory_order_acquire);
    if (next == 0) return true;
    const int64_t at = next - marginNs;
    if (vk::MonotonicNs() >= at) return true;
    timespec until{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
    int r;
    while ((r = sem_clockwait(&wake_, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
    }
    return r != 0; // timed out: the time came; posted: look again
}

void JackRenderClock::blocked() {
    if (margin_.InRun()) margin_.RunEnded(vk::MonotonicNs());
}

bool JackRenderClock::StartThread(pthread_t* thread, void* (*body)(void*), void* arg) {
    return starter_ ? starter_(thread, body, arg) : RenderClock::StartThread(thread, body, arg);
}

void JackRenderClock::Played(int64_t frames, int64_t nextCycleNs, bool shortCycle,
                             int64_t cycleStartNs) noexcept {
    if (shortCycle) short_.fetch_add(1, std::memory_order_acq_rel);
    const int64_t announced = nextCycle_.load(std::memory_order_relaxed);
    if (announced != 0 && cycleStartNs != 0) {
        // one device thread writes; the render thread only takes the value away
        const int64_t early = announced - cycleStartNs;
        int64_t seen = early_.load(std::memory_order_relaxed);
        while ((seen == kNoEarly || early > seen) &&
               !early_.compare_exchange_weak(seen, early, std::memory_order_acq_rel)) {
        }
    }
    nextCycle_.store(nextCycleNs, std::memory_order_release);
    played_.fetch_add(frames, std::memory_order_acq_rel);
    sem_post(&wake_);
}

void JackRenderClock::Lost() noexcept {
    lost_.store(true, std::memory_order_release);
    sem_post(&wake_);
}

void JackRenderClock::SetAhead(int64_t frames) noexcept {
    ahead_.store(frames, std::memory_order_release);
    sem_post(&wake_);
}

bool JackRenderClock::WaitBlockedOn(int64_t frames) {
    std::unique_lock lock(waitMutex_);
    waitChanged_.wait(lock, [&] { return stopped_.load() || blockedOn_ == frames; });
    return !stopped_.load();
}

} // namespace vkrender
