// Unnamed event of one process: manual or auto reset, on a mutex and a condition variable.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vk {

class Event {
public:
    // manualReset: a set event stays set until Reset; otherwise one successful wait clears it.
    explicit Event(bool manualReset = true, bool initialState = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // The state, without consuming it (also for auto reset).
    bool IsSet() const;
    // Waits up to ms milliseconds (negative: without limit) for the event; true when it was
    // set. An auto-reset event is cleared by the wait that takes it.
    bool Wait(int ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    const bool manual_;
    bool state_;
};

} // namespace vk
