// The one seek waiting for a player: posting never waits, and a newer target replaces an older
// one not yet taken.
#pragma once

#include <cstdint>
#include <mutex>

class SeekSlot {
public:
    void Post(double t) {
        std::lock_guard<std::mutex> g(mutex_);
        if (pending_) ++replaced_;
        target_ = t;
        pending_ = true;
    }
    // The latest target, once.
    bool Take(double* t) {
        std::lock_guard<std::mutex> g(mutex_);
        if (!pending_) return false;
        pending_ = false;
        *t = target_;
        return true;
    }
    bool Pending() const {
        std::lock_guard<std::mutex> g(mutex_);
        return pending_;
    }
    uint64_t Replaced() const {
        std::lock_guard<std::mutex> g(mutex_);
        return replaced_;
    }

private:
    mutable std::mutex mutex_;
    double target_ = 0;
    bool pending_ = false;
    uint64_t replaced_ = 0;
};
