/*
 * Lets threads wait for a flag kept under a mutex. A manual-reset event stays set until Reset and
 * releases all waiters, while an automatic one is cleared by the waiter that gets it. Sets are not
 * counted: two before a wait release one waiter.
 */
#include "platform/Event.h"

#include <chrono>

namespace vk {

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), state_(initialState) {}

void Event::Set() {
    // Notified under the lock: a waiter that returns may destroy the event at once.
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = true;
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool Event::Wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return state_; };
    // A negative time waits without limit; 0 only tests the flag.
    if (ms < 0)
        cv_.wait(lock, ready);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return false;
    if (!manual_) state_ = false;
    return true;
}

} // namespace vk
