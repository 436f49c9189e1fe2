/*
 * Picks one of the library's two message rings by log kind and runs each add, append or read on it
 * under the log lock. Readers copy the text out before the lock is released, so a caller never
 * holds a pointer into a ring that a later add may change.
 */
#include "LegacyLogs.h"

#include "QsaLegacyLogs.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace legacylog {

namespace {
MessageRing& ring(Log log) {
    return log == Log::Error ? QsaErrorLog() : QsaMessageLog();
}
} // namespace

void Add(Log log, const char* text) {
    std::lock_guard lock(QsaLogLock());
    ring(log).Add(text);
}

void AppendToLast(Log log, const char* text) {
    std::lock_guard lock(QsaLogLock());
    ring(log).AppendToLast(text);
}

std::string Newest(Log log) {
    std::lock_guard lock(QsaLogLock());
    MessageRing& r = ring(log);
    if (r.Count() == 0) return {};
    const char* t = r.Get(r.Count() - 1);
    return t ? t : "";
}

int Fetch(Log log, int index, char* buffer, int length) {
    if (!buffer || length < 1) return 0;
    std::lock_guard lock(QsaLogLock());
    MessageRing& r = ring(log);
    if (r.Count() == r.Lost()) return 0;
    // INT_MAX is passed unchanged because adding one would overflow.
    const char* text = index < 0 ? r.Get(-1) : r.GetRecent(index == INT_MAX ? index : index + 1);
    if (!text) return 0;
    const size_t n = std::min(std::strlen(text), size_t(length - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return int(n);
}

} // namespace legacylog
