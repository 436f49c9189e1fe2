// A mutex shared by name between processes: process-shared, robust and recursive, in a shared
// memory object of its own. When a holder dies, the next taker makes the mutex consistent and
// owns it.
#pragma once

#include <memory>

class SharedMemory;

class NamedMutex {
public:
    enum class LockResult {
        Acquired,  // taken normally (or once more by its owner)
        Recovered, // its holder had died; now consistent and owned by the caller
        TimedOut,
        Failed,
    };

    // Creates or opens the mutex of the base name (see SharedMemory::ObjectName), not owned.
    static std::unique_ptr<NamedMutex> Open(const char* base);

    // Gives back every ownership this object still holds, so that the mutex is never left
    // owned by a thread that can no longer reach it.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits at most ms milliseconds (0: a single try; negative: without limit).
    LockResult Lock(int ms);
    bool Unlock();
    // Ownerships taken through this object and not yet given back.
    int Holds() const { return holds_; }
    const SharedMemory& Memory() const { return *memory_; }

private:
    explicit NamedMutex(std::unique_ptr<SharedMemory> memory);

    std::unique_ptr<SharedMemory> memory_;
    int holds_ = 0;
};
