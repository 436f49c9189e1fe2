/*
 * Wraps a NamedEvent so that failing to open it does not throw at the caller. event_ then stays
 * empty, and the operations answer false, zero or null.
 */
#include "SimpleEvent.h"

#include "platform/NamedEvent.h"

#include <cstdio>

SimpleEvent::SimpleEvent(bool initial, const char* name) {
    char text[256] = "";
    if (name) std::snprintf(text, sizeof text, "%sEvent", name);
    try {
        event_ = NamedEvent::Open(name ? text : nullptr, initial);
    } catch (...) {
        // no event: every operation fails
    }
}

SimpleEvent::~SimpleEvent() = default;

bool SimpleEvent::Set() {
    return event_ && event_->Set();
}
bool SimpleEvent::Reset() {
    return event_ && event_->Reset();
}
bool SimpleEvent::IsSet() {
    return event_ && event_->IsSet();
}
bool SimpleEvent::Poll() {
    return IsSet();
}
NamedEvent* SimpleEvent::Handle() {
    return event_.get();
}
bool SimpleEvent::Wait(int ms) {
    return event_ && event_->Wait(ms);
}

bool SimpleEvent::Mark() {
    return event_ && event_->Mark();
}

void SimpleEvent::Wake() {
    if (event_) event_->Wake();
}

// Taken before a lock is released and handed to WaitSince afterwards, as WaitForNextData does, so
// a wake in between is not missed.
unsigned SimpleEvent::Generation() const {
    return event_ ? event_->Generation() : 0;
}

bool SimpleEvent::WaitSince(unsigned generation, int ms) {
    return event_ && event_->WaitSince(generation, ms);
}
