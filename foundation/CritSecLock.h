// Scoped hold of a recursive lock (the engine lock) for a block of work.
#pragma once

#include <mutex>

class CritSecLock {
public:
    // Enters at once when lock is true.
    explicit CritSecLock(std::recursive_mutex* section, bool lock = true);
    ~CritSecLock();
    CritSecLock(const CritSecLock&) = delete;
    CritSecLock& operator=(const CritSecLock&) = delete;

    // Each is a no-op when the guard already holds, or does not hold, the lock, so the guard
    // never leaves one entry too many or too few.
    void Lock();
    void Unlock();
    bool Held() const { return held_; }

private:
    std::recursive_mutex* section_;
    bool held_ = false;
};
