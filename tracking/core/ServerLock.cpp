/*
 * A recursive lock that its owner can give up entirely and take back later. mutex_ guards owner_
 * and depth_ only briefly; waiting threads sleep on free_ until depth_ is 0.
 */
#include "ServerLock.h"

void ServerLock::lock() {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return;
    }
    free_.wait(hold, [&] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
}

void ServerLock::unlock() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = {};
        free_.notify_one();
    }
}

bool ServerLock::HeldBySelf() {
    std::lock_guard<std::mutex> hold(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

int ServerLock::ReleaseAll() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
    const int depth = depth_;
    depth_ = 0;
    owner_ = {};
    free_.notify_one();
    return depth;
}

// Takes the depth ReleaseAll returned, so 0 does nothing. The caller must not hold the lock, or it
// waits for itself.
void ServerLock::Reacquire(int depth) {
    if (depth <= 0) return;
    std::unique_lock<std::mutex> hold(mutex_);
    free_.wait(hold, [&] { return depth_ == 0; });
    owner_ = std::this_thread::get_id();
    depth_ = depth;
}
