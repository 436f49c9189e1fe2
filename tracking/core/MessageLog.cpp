/*
 * Stores messages in a vector behind one mutex. Format builds its text and calls Add, which stamps
 * the time; Add and AddEntry both store through append, where old entries are trimmed. The mutex
 * is not recursive, so a method holding it must not call another that locks.
 */
#include "MessageLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

// With len 4, "abcdef" becomes "abc"; a null src gives an empty string.
void MessageLog::CopyText(char* dst, int len, const char* src) {
    if (!dst || len < 1) return;
    size_t n = src ? std::strlen(src) : 0;
    if (n > size_t(len - 1)) n = size_t(len - 1);
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The caller must hold lock_. On reaching 4096 entries the oldest 2048 go at once, so the shifting
// is rare, but every remaining index drops by 2048.
void MessageLog::append(Entry entry) {
    entries_.push_back(std::move(entry));
    if (entries_.size() >= kTrimAt)
        entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(kKeep));
}

bool MessageLog::Add(int level, const char* text) {
    // Built before locking to keep the lock short, so entries from two threads may be stored
    // slightly out of time order.
    Entry e{int64_t(std::time(nullptr)), level, text ? text : ""};
    std::lock_guard<std::mutex> hold(lock_);
    append(std::move(e));
    return true;
}

bool MessageLog::Format(int level, const char* format, ...) {
    char buffer[kFormatSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    return Add(level, buffer);
}

bool MessageLog::AddEntry(const Entry& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    append(entry);
    return true;
}

int MessageLog::Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return int(entries_.size());
}

MessageLog::Entry MessageLog::At(unsigned index) const {
    std::lock_guard<std::mutex> hold(lock_);
    return index < entries_.size() ? entries_[index] : Entry{};
}

MessageLog::Entry MessageLog::Last() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.empty() ? Entry{} : entries_.back();
}

std::string MessageLog::LastText() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.empty() ? std::string() : entries_.back().text;
}

bool MessageLog::GetEntry(unsigned index, int64_t* time, int* level, char* text, int len) const {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= entries_.size()) return false;
    const Entry& e = entries_[index];
    if (time) *time = e.time;
    if (level) *level = e.level;
    // Copied while the lock is held, since a concurrent append could move the text.
    CopyText(text, len, e.text.c_str());
    return true;
}

bool MessageLog::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    return true;
}

bool MessageLog::RemoveLast() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!entries_.empty()) entries_.pop_back();
    return true;
}
