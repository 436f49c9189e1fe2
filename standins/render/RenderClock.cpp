/*
 * Holds a render thread back until a frame count is due, against steady time or against a count
 * that the owner advances. Each clock guards its state with one mutex and wakes its waiters
 * through a condition variable.
 */
#include "RenderClock.h"

namespace vkrender {

bool SteadyRenderClock::WaitUntilDue(int64_t frames, double rate) {
    using namespace std::chrono;
    std::unique_lock lock(mutex_);
    auto now = steady_clock::now();
    if (!started_) {
        started_ = true;
        origin_ = now;
    }
    auto due =
        origin_ + duration_cast<steady_clock::duration>(duration<double>(double(frames) / rate));
    // A lag of 700 ms with a limit of 500 moves the origin 700 ms later: this block is due now and
    // the next one a block later.
    if (now - due > maxLag_) origin_ += (now - due); // resynchronise after a stall
    due = origin_ + duration_cast<steady_clock::duration>(duration<double>(double(frames) / rate));
    wake_.wait_until(lock, due, [&] { return stopped_; });
    return !stopped_;
}

void SteadyRenderClock::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
}

bool ManualRenderClock::WaitUntilDue(int64_t frames, double) {
    std::unique_lock lock(mutex_);
    asked_ = frames;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopped_ || due_ >= frames; });
    return !stopped_;
}

void ManualRenderClock::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void ManualRenderClock::Advance(int64_t frames) {
    std::lock_guard lock(mutex_);
    due_ += frames;
    changed_.notify_all();
}

bool ManualRenderClock::WaitRendered(int64_t frames) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || asked_ > frames; });
    return !stopped_;
}

} // namespace vkrender
