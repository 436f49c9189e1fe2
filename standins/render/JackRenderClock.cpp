/*
 * Holds the render thread on a semaphore while the device lives, then passes its waits to a steady
 * clock unless stopped.
 */
#include "JackRenderClock.h"

#include <cerrno>

namespace vkrender {

JackRenderClock::JackRenderClock() {
    sem_init(&wake_, 0, 0);
}

JackRenderClock::~JackRenderClock() {
    sem_destroy(&wake_);
}

bool JackRenderClock::WaitUntilDue(int64_t frames, double rate) {
    while (!stopped_.load(std::memory_order_acquire) && !lost_.load(std::memory_order_acquire))
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
    if (stopped_.load(std::memory_order_acquire)) return false;
    return fallback_.WaitUntilDue(frames, rate);
}

void JackRenderClock::Stop() {
    stopped_.store(true, std::memory_order_release);
    sem_post(&wake_);
    // The thread may already be waiting in the fallback after Lost, so Stop has to reach both.
    fallback_.Stop();
}

void JackRenderClock::Lost() noexcept {
    lost_.store(true, std::memory_order_release);
    sem_post(&wake_);
}

} // namespace vkrender
