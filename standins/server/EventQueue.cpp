/*
 * Requests wait in a map ordered by event time until the clock reaches them, and are then handed
 * to the apply callback. The queue's own thread polls the clock, and another thread can force the
 * same step through ApplyDue. One mutex guards the map while a second keeps batches from
 * overlapping, so callbacks run with the map unlocked.
 */
#include "EventQueue.h"

#include <QsaVaneUni.h>

#include <chrono>
#include <vector>

namespace vkserver {

// The thread starts in the last initializer, once the members Run uses exist; thread_ must
// therefore stay the last member declared.
EventQueue::EventQueue(Clock clock, Apply apply)
    : clock_(std::move(clock)), apply_(std::move(apply)), thread_([this] { Run(); }) {}

EventQueue::~EventQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool EventQueue::Holds(int id) {
    switch (id) {
    case QsaFn::update_audio:
    case QsaFn::hold_audio:
    case QsaFn::locate_head:
    case QsaFn::locate_source:
    case QsaFn::amplfy_source:
    case QsaFn::select_source:
    case QsaFn::direct_source:
    case QsaFn::define_head:
    case QsaFn::define_source:
    case QsaFn::define_medium:
        return true;
    default:
        return false;
    }
}

bool EventQueue::Hold(double time, const WireRequest& request) {
    {
        std::lock_guard lock(mutex_);
        if (held_.size() >= kMaxHeld) return false;
        held_.emplace(time, request);
    }
    wake_.notify_all();
    return true;
}

int EventQueue::Clear(double from, double to) {
    std::lock_guard lock(mutex_);
    int dropped = 0;
    // Both ends count: with requests at 1, 2, 2 and 3, clearing 2 to 3 drops three.
    for (auto it = held_.lower_bound(from); it != held_.end() && it->first <= to;) {
        it = held_.erase(it);
        ++dropped;
    }
    return dropped;
}

size_t EventQueue::Held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// Everything due is taken at once, and applied before any later batch: a clock stopped
// meanwhile leaves none half done.
void EventQueue::ApplyDue() {
    // Taken first, so a caller that finds nothing due has still waited for a batch in progress; an
    // apply callback that called ApplyDue would deadlock.
    std::lock_guard apply(applying_);
    std::vector<WireRequest> due;
    {
        std::lock_guard lock(mutex_);
        const double now = clock_();
        for (auto it = held_.begin(); it != held_.end() && it->first <= now;) {
            due.push_back(std::move(it->second));
            it = held_.erase(it);
        }
    }
    for (const WireRequest& r : due) apply_(r);
}

void EventQueue::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (held_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (held_.begin()->first <= clock_()) {
            lock.unlock();
            ApplyDue();
            lock.lock();
            continue;
        }
        // the clock may be set at any time: look again within a millisecond
        wake_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

} // namespace vkserver
