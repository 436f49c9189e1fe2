// Scene changes held for a time of the event clock: requests sent between queue_events(0, t, 1)
// and set_events wait until the clock passes t, then take effect in the order they came.
// clear_events drops the held requests of a time range. Thread-safe; bounded.
#pragma once

#include "WireProtocol.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vkserver {

class EventQueue {
public:
    static constexpr size_t kMaxHeld = 65536;

    using Clock = std::function<double()>;
    using Apply = std::function<void(const WireRequest&)>;
    // Applies due requests on a thread of its own until destroyed.
    EventQueue(Clock clock, Apply apply);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Whether a request of this id is a scene change that a queue holds.
    static bool Holds(int id);
    // Holds a request for the event time; false when the queue is full.
    bool Hold(double time, const WireRequest& request);
    // Drops the requests held for times from..to; the number dropped.
    int Clear(double from, double to);
    // Applies, on the calling thread, what the clock has passed and the queue's own thread has
    // not applied yet; returns when every such request has taken effect. Called before the
    // clock is set, so that a clock stopped or moved right after a time never skips what was
    // held for it.
    void ApplyDue();
    size_t Held() const;

private:
    void Run();

    Clock clock_;
    Apply apply_;
    mutable std::mutex mutex_;
    std::mutex applying_; // held while a batch of due requests takes effect, before mutex_
    std::condition_variable wake_;
    std::multimap<double, WireRequest> held_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vkserver
