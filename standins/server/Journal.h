// One JSON object per line for every request the server receives. Thread-safe.
#pragma once

#include <atomic>
#include <cstdio>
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
    // Writes one line and flushes it; nothing when no file is open.
    void Write(const std::string& json);
    // Whether a file is open: callers build a line's text only then.
    bool Enabled() const { return enabled_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
    std::atomic<bool> enabled_{false};
};

} // namespace vkserver
