// One JSON object per line for every request the server receives. Thread-safe.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace vkserver {

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens (truncates) the file; false when it cannot be written.
    bool Open(const std::string& path);
    // The event clock each line carries as "clock" (none: 0).
    void SetEventClock(std::function<double()> clock);
    // Writes one line and flushes it, with "t" (monotonic seconds) and "clock" (the event
    // clock) added to the object; nothing when no file is open.
    void Write(const std::string& json);
    // Whether a file is open: callers build a line's text only then.
    bool Enabled() const { return enabled_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    std::atomic<bool> enabled_{false};
    std::function<double()> eventClock_;
};

} // namespace vkserver
