// A manual-reset event shared by name between processes: one futex word in a shared memory
// object of its own, bit 0 the state and the bits above it a count of Set calls. Set wakes
// every waiter; a waiter that saw the count move was woken even if the event was reset again
// before it looked.
#pragma once

#include <cstdint>
#include <memory>

class SharedMemory;

class NamedEvent {
public:
    // Creates or opens the event of the base name (see SharedMemory::ObjectName); initial is
    // its state when nobody else holds it. A null or empty name makes an unnamed event.
    static std::unique_ptr<NamedEvent> Open(const char* base, bool initial);

    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool Set();
    // Set in two steps: Mark sets the state for every observer at once, Wake rouses the
    // sleeping waiters (a writer may mark under its lock and wake after releasing it).
    bool Mark();
    void Wake();
    bool Reset();
    bool IsSet() const;
    // The count of Set calls so far, for WaitSince.
    uint32_t Generation() const;
    // True when the event is set within ms milliseconds (negative: without limit).
    bool Wait(int ms) const;
    // True when the event is set, or has been set at least once after Generation returned
    // generation, within ms milliseconds.
    bool WaitSince(uint32_t generation, int ms) const;

private:
    NamedEvent(std::unique_ptr<SharedMemory> memory, void* word);

    std::unique_ptr<SharedMemory> memory_; // null for an unnamed event
    void* word_;                           // the futex word (its own page when unnamed)
};
