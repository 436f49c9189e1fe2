// A waitable timer on timerfd (CLOCK_MONOTONIC): a due time and a period in milliseconds,
// manual or auto reset. Timers made with a name are shared, within the process, by everyone who
// asks for that name while one of them holds it. Every wait is bounded.
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vk {

class WaitableTimer {
public:
    // Longest wait of a call asked to wait without limit (ms below 0).
    static constexpr int kLongestWaitMs = 10000;

    // A new timer, or the living one of that name (name null or empty: unnamed). Null when no
    // timer can be made. A shared timer keeps the reset mode it was made with.
    static std::shared_ptr<WaitableTimer> Create(bool manualReset, const char* name = nullptr);

    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Signals after dueMs (0 or less: at once), then every periodMs (0 or less: once). Clears
    // the signalled state.
    bool Set(int dueMs, int periodMs);
    bool Cancel();
    // Waits at most ms for the signalled state. An auto-reset timer answers each expiry to one
    // waiter only and is reset by that wait (expiries that piled up count as one wake); a
    // manual-reset timer stays signalled until Set or Cancel. expired, when given, receives the
    // number of periods that passed since the last wake (0 for a manual timer already woken).
    bool Wait(int ms, uint64_t* expired = nullptr);

    bool ManualReset() const { return manual_; }
    const std::string& Name() const { return name_; }
    int Fd() const { return fd_.get(); }

private:
    WaitableTimer(vkplatform::UniqueFd fd, bool manual, std::string name);

    vkplatform::UniqueFd fd_;
    bool manual_;
    std::string name_;
    std::mutex mutex_; // the manual timer's signalled state
    bool signalled_ = false;
};

} // namespace vk
