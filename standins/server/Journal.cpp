/*
 * Each JSON object is stamped with two times before its closing brace and appended to the file
 * under one mutex, which also covers replacing the file or the clock.
 */
#include "Journal.h"

#include <time.h>

namespace vkserver {

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

bool Journal::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The old file is closed before the new one is tried, so a failed open leaves journaling off.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "we");
    enabled_.store(file_ != nullptr, std::memory_order_release);
    return file_ != nullptr;
}

void Journal::SetEventClock(std::function<double()> clock) {
    std::lock_guard lock(mutex_);
    eventClock_ = std::move(clock);
}

void Journal::Write(const std::string& json) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::string line = json;
    if (!line.empty() && line.back() == '}') {
        char stamp[96];
        // An empty object takes no comma: {} becomes {"t":...}, while {"a":1} becomes
        // {"a":1,"t":...}.
        std::snprintf(stamp, sizeof stamp, "%s\"t\":%.6f,\"clock\":%.6f}",
                      line.size() > 2 ? "," : "", double(now.tv_sec) + now.tv_nsec * 1e-9,
                      eventClock_ ? eventClock_() : 0.0);
        line.pop_back();
        line += stamp;
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

} // namespace vkserver
