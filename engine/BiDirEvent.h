// Two manual-reset events that are always in opposite states: the first (set side) and the
// second (reverse side). Both flip together under one lock, so no waiter sees both clear.
#pragma once

#include <condition_variable>
#include <mutex>

class BiDirEvent {
public:
    // initial: the first event's state; the second starts opposite.
    explicit BiDirEvent(bool initial = true);
    virtual ~BiDirEvent() = default;
    BiDirEvent(const BiDirEvent&) = delete;
    BiDirEvent& operator=(const BiDirEvent&) = delete;

    // First set, second clear.
    virtual bool Set();
    // First clear, second set.
    virtual bool Reset();
    virtual bool IsSet() const;
    virtual bool Poll() const { return IsSet(); }
    // Waits up to ms (negative: without limit) for the first event; true when it is set.
    virtual bool Wait(int ms);
    // Waits up to ms for the second event; true when it is set.
    virtual bool WaitReverse(int ms);

private:
    bool WaitFor(bool state, int ms);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool first_;
};
