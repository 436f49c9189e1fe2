// A manual-reset event, named ("%sEvent") or unnamed, shared between processes by name.
#pragma once

#include "TrakTypes.h"

#include <cstdint>
#include <memory>

class NamedEvent;

class VKCLIENT_API SimpleEvent {
public:
    // A non-null name is formatted "%sEvent" (at most 255 characters) and names the event; an
    // existing event of that name is opened instead and keeps its state.
    SimpleEvent(bool initial, const char* name);
    virtual ~SimpleEvent();
    SimpleEvent(const SimpleEvent&) = delete;
    SimpleEvent& operator=(const SimpleEvent&) = delete;

    virtual bool Set();
    virtual bool Reset();
    virtual bool IsSet();
    virtual bool Poll();
    // Null when the event could not be made.
    virtual NamedEvent* Handle();
    // True when the event is set within ms milliseconds (-1: without limit).
    virtual bool Wait(int ms);

    // The count of Set calls, and a wait that a Set after that count already satisfies.
    unsigned Generation() const;
    bool WaitSince(unsigned generation, int ms);
    // Set in two steps: the state at once, the sleeping waiters woken later.
    bool Mark();
    void Wake();

private:
    std::unique_ptr<NamedEvent> event_;
};
