/*
 * Keeps both events as one flag: Set and Reset change it under the mutex and wake every waiter,
 * and each wait tests the flag for its own side.
 */
#include "BiDirEvent.h"

#include <chrono>

BiDirEvent::BiDirEvent(bool initial) : first_(initial) {}

bool BiDirEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_); // notified under it, see Event::Set
    first_ = true;
    cv_.notify_all();
    return true;
}

bool BiDirEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_); // notified under it, see Event::Set
    first_ = false;
    cv_.notify_all();
    return true;
}

bool BiDirEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}

bool BiDirEvent::WaitFor(bool state, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested before sleeping and after each wakeup, so a wait for the present state returns at
    // once, even with 0 ms.
    auto ready = [&] { return first_ == state; };
    if (ms < 0) {
        cv_.wait(lock, ready);
        return true;
    }
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

bool BiDirEvent::Wait(int ms) {
    return WaitFor(true, ms);
}

bool BiDirEvent::WaitReverse(int ms) {
    return WaitFor(false, ms);
}
