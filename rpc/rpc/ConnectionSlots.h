// The connection slots of a server. When every slot is taken, a new connection still gets one:
// the connection whose last finished request lies furthest back (or that never finished one)
// gives way and its socket is shut down, unless it is carrying out a request just then. So
// peers that connect and then stay silent, trickle bytes or leave a request half-sent cannot
// lock a well-behaved client out. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace rpc {

class ConnectionSlots {
public:
    struct Slot;

    explicit ConnectionSlots(size_t capacity) : capacity_(capacity ? capacity : 1) {}
    ConnectionSlots(const ConnectionSlots&) = delete;
    ConnectionSlots& operator=(const ConnectionSlots&) = delete;

    // Makes room for one more connection, evicting when full; false when every slot is carrying
    // out a request (the caller leaves the connection waiting and tries again soon).
    bool MakeRoom();
    // A slot for the connected socket `fd` (shut down when evicted; it must stay open until
    // Leave). Call after MakeRoom answered true, from the same thread.
    Slot* Enter(int fd);
    // A request is being carried out; false when the slot has been given away (end then).
    bool Begin(Slot* slot);
    // The request ended; `finished` when one was answered in full (it counts as the slot's use).
    void End(Slot* slot, bool finished);
    // What the slot's connection holds of the server's shared byte budget.
    void SetHeld(Slot* slot, size_t bytes);
    // Room in the shared budget for `need` bytes that `slot` is receiving a call for: the
    // connections holding bytes that received nothing for longest (and are not carrying out a
    // request) give way until what they hold covers `need`; false, and nobody evicted, when all
    // of them together hold too little.
    bool EvictHolders(Slot* slot, size_t need);
    // The connection ended: the slot is free and `fd` is no longer touched.
    void Leave(Slot* slot);

    // Slots held by connections that have not been evicted.
    size_t Used();
    size_t Capacity() const { return capacity_; }
    // Connections carrying out a request (taking in bytes) just now.
    size_t Busy();
    // Connections evicted so far.
    uint64_t Evicted();

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::list<Slot> slots_;
    uint64_t tick_ = 0; // orders the slots' last use without a clock
    size_t live_ = 0;
    uint64_t evicted_ = 0;

    void evict(Slot& s);
};

struct ConnectionSlots::Slot {
    int fd = -1;
    uint64_t lastUse = 0;
    uint64_t lastInput = 0; // when bytes last came in
    size_t held = 0;        // of the shared byte budget
    bool busy = false;
    bool evicted = false;
    std::list<Slot>::iterator self;
};

} // namespace rpc
