/*
 * Keeps count of a server's connections and picks idle ones to close when room or memory runs
 * short. A connection's thread brackets its work with Begin and End between Enter and Leave, and a
 * busy slot is not evicted. tick_ is a logical clock that orders slots by use and input; one mutex
 * guards it all.
 */
#include "rpc/ConnectionSlots.h"

#include <algorithm>
#include <sys/socket.h>
#include <vector>

namespace rpc {

// Evicts the idle slot with the oldest lastUse when full. It reserves nothing: the place is taken
// only by Enter.
bool ConnectionSlots::MakeRoom() {
    std::lock_guard lock(mutex_);
    if (live_ < capacity_) return true;
    Slot* victim = nullptr;
    for (Slot& s : slots_)
        if (!s.evicted && !s.busy && (!victim || s.lastUse < victim->lastUse)) victim = &s;
    if (!victim) return false;
    evict(*victim);
    return true;
}

// Needs mutex_ held. The slot stops counting at once but stays in the list until its thread calls
// Leave.
void ConnectionSlots::evict(Slot& s) {
    s.evicted = true;
    --live_;
    ++evicted_;
    ::shutdown(s.fd, SHUT_RDWR); // its thread sees the end and leaves
}

void ConnectionSlots::SetHeld(Slot* slot, size_t bytes) {
    std::lock_guard lock(mutex_);
    slot->held = bytes;
}

// Evicts all that is needed or nothing. With need 100 and idle holders of 60, 30 and 50, longest
// silent first, all three go, as 60 + 30 falls short.
bool ConnectionSlots::EvictHolders(Slot* slot, size_t need) {
    std::lock_guard lock(mutex_);
    std::vector<Slot*> holders;
    for (Slot& s : slots_)
        if (&s != slot && !s.evicted && !s.busy && s.held > 0) holders.push_back(&s);
    std::sort(holders.begin(), holders.end(),
              [](const Slot* a, const Slot* b) { return a->lastInput < b->lastInput; });
    size_t freed = 0, count = 0;
    while (count < holders.size() && freed < need) freed += holders[count++]->held;
    if (freed < need) return false;
    for (size_t i = 0; i < count; ++i) evict(*holders[i]);
    return true;
}

ConnectionSlots::Slot* ConnectionSlots::Enter(int fd) {
    std::lock_guard lock(mutex_);
    Slot& s = slots_.emplace_back();
    s.fd = fd;
    s.lastUse = ++tick_;
    s.self = std::prev(slots_.end());
    ++live_;
    return &s;
}

// False means the slot was evicted in the meantime, and the caller must not process its input.
bool ConnectionSlots::Begin(Slot* slot) {
    std::lock_guard lock(mutex_);
    if (slot->evicted) return false;
    slot->busy = true;
    slot->lastInput = ++tick_;
    return true;
}

void ConnectionSlots::End(Slot* slot, bool finished) {
    std::lock_guard lock(mutex_);
    slot->busy = false;
    // Only finished work renews lastUse, so a connection that merely trickles bytes in still ages
    // for MakeRoom.
    if (finished) slot->lastUse = ++tick_;
}

void ConnectionSlots::Leave(Slot* slot) {
    std::lock_guard lock(mutex_);
    // An evicted slot was already taken off live_ by evict.
    if (!slot->evicted) --live_;
    slots_.erase(slot->self);
}

size_t ConnectionSlots::Used() {
    std::lock_guard lock(mutex_);
    return live_;
}

size_t ConnectionSlots::Busy() {
    std::lock_guard lock(mutex_);
    return size_t(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; }));
}

uint64_t ConnectionSlots::Evicted() {
    std::lock_guard lock(mutex_);
    return evicted_;
}

} // namespace rpc
