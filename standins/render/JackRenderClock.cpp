#include "JackRenderClock.h"

#include <cerrno>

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
        if (frames <= played_.load(std::memory_order_acquire) + ahead_.load()) return true;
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

void JackRenderClock::Played(int64_t frames) noexcept {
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
