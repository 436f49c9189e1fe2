#include "rpc/ConnectionSlots.h"

#include <sys/socket.h>

namespace rpc {

bool ConnectionSlots::MakeRoom() {
    std::lock_guard lock(mutex_);
    if (live_ < capacity_) return true;
    Slot* victim = nullptr;
    for (Slot& s : slots_)
        if (!s.evicted && !s.busy && (!victim || s.lastUse < victim->lastUse)) victim = &s;
    if (!victim) return false;
    victim->evicted = true;
    --live_;
    ++evicted_;
    ::shutdown(victim->fd, SHUT_RDWR); // its thread sees the end and leaves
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

bool ConnectionSlots::Begin(Slot* slot) {
    std::lock_guard lock(mutex_);
    if (slot->evicted) return false;
    slot->busy = true;
    return true;
}

void ConnectionSlots::End(Slot* slot, bool finished) {
    std::lock_guard lock(mutex_);
    slot->busy = false;
    if (finished) slot->lastUse = ++tick_;
}

void ConnectionSlots::Leave(Slot* slot) {
    std::lock_guard lock(mutex_);
    if (!slot->evicted) --live_;
    slots_.erase(slot->self);
}

size_t ConnectionSlots::Used() {
    std::lock_guard lock(mutex_);
    return live_;
}

uint64_t ConnectionSlots::Evicted() {
    std::lock_guard lock(mutex_);
    return evicted_;
}

} // namespace rpc
