/*
 * Keeps two bounded in-memory message logs, one for errors and one for the rest, behind a single
 * mutex held for the whole of each operation. Each log is a deque with its newest entry at the
 * back, and adding beyond the limit drops the oldest. Readers get copies, so nothing returned
 * refers to the shared store.
 */
#include "LegacyLogs.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace legacylog {

namespace {
constexpr size_t kHeld = 256; // messages kept per log

struct Store {
    std::mutex mutex;
    std::deque<std::string> logs[2];
};

Store& store() {
    static Store s;
    return s;
}

std::deque<std::string>& of(Store& s, Log log) { return s.logs[log == Log::Error ? 1 : 0]; }
} // namespace

void Add(Log log, const char* text) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& l = of(s, log);
    l.emplace_back(text ? text : "");
    if (l.size() > kHeld) l.pop_front();
}

void AppendToLast(Log log, const char* text) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& l = of(s, log);
    if (l.empty())
        l.emplace_back(text ? text : "");
    else
        l.back() += text ? text : "";
}

std::string Newest(Log log) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& l = of(s, log);
    return l.empty() ? std::string() : l.back();
}

int Fetch(Log log, int index, char* buffer, int length) {
    if (!buffer || length < 1) return 0;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto& l = of(s, log);
    if (l.empty()) return 0;
    // The sum is done in size_t, so the largest int index cannot overflow. With 3 messages held,
    // index 1 gives n = 2 and index 9 is clamped to 3.
    size_t n = index < 0 ? l.size() : std::min(l.size(), size_t(index) + 1);
    std::string text;
    for (size_t i = l.size() - n; i < l.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += l[i];
        text += '\r';
    }
    // One byte is kept for the terminator. Messages run oldest to newest, so a short buffer loses
    // the newest text.
    size_t copy = std::min(text.size(), size_t(length - 1));
    std::memcpy(buffer, text.data(), copy);
    buffer[copy] = 0;
    return int(copy);
}

} // namespace legacylog
