// The message loop of one thread of windows: the open windows, their timers on a replaceable
// clock and the messages posted to them. Both backends run it; the model backend's driver
// moves its clock by hand.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vkui {

class Backend;
class Dialog;
class ScriptRunner;

class UiClock {
public:
    virtual ~UiClock() = default;
    virtual int64_t NowMs() const = 0;
};

// CLOCK_MONOTONIC in milliseconds.
const UiClock& SteadyUiClock();

class FakeUiClock : public UiClock {
public:
    int64_t NowMs() const override { return now_; }
    void Advance(int64_t ms) { now_ += ms; }

private:
    int64_t now_ = 0;
};

class UiLoop {
public:
    UiLoop(Backend& backend, const UiClock& clock);
    ~UiLoop();
    UiLoop(const UiLoop&) = delete;
    UiLoop& operator=(const UiLoop&) = delete;

    // The loop of the calling thread (the one most recently constructed there); null if none.
    static UiLoop* Current();

    Backend& GetBackend() { return backend_; }
    const UiClock& Clock() const { return clock_; }
    int64_t NowMs() const { return clock_.NowMs(); }

    // Open windows, oldest first; the last visible top-level one is the active window.
    const std::vector<Dialog*>& Windows() const { return windows_; }
    Dialog* Active() const;

    // Timers: an id per window; setting an existing id restarts it. Period 0 is the shortest.
    void SetTimer(Dialog* dialog, int id, int periodMs);
    bool KillTimer(Dialog* dialog, int id);
    // Posting is safe from any thread.
    void Post(Dialog* dialog, unsigned msg, intptr_t wparam, intptr_t lparam);

    // Delivers the posted messages, then every timer that is due; returns how many ran.
    int RunDue();
    // A modal window ended and has not yet returned to its caller (its loop unwinds); a
    // modeless window that ended stays open and holds nothing up.
    bool Unwinding() const;
    // Milliseconds until the next timer is due (a large value when none).
    int64_t MsToNextTimer() const;

    // A script run by the loop between messages (see Script.h).
    void SetScript(ScriptRunner* script) { script_ = script; }
    ScriptRunner* Script() const { return script_; }

    // For Dialog.
    void Attach(Dialog* dialog);
    void Detach(Dialog* dialog);
    // After a handler of the window ran: repaint notifications, then the backend's sync.
    void AfterDispatch(Dialog* dialog);

    static constexpr int kShortestTimerMs = 10;

private:
    struct Timer {
        Dialog* dialog;
        int id;
        int period;
        int64_t due;
    };
    struct Posted {
        Dialog* dialog;
        unsigned msg;
        intptr_t wparam, lparam;
    };

    Backend& backend_;
    const UiClock& clock_;
    UiLoop* previous_;
    std::vector<Dialog*> windows_;
    std::vector<Timer> timers_;
    std::mutex postMutex_;
    std::deque<Posted> posted_;
    ScriptRunner* script_ = nullptr;
    int dispatchDepth_ = 0;
    std::map<const void*, unsigned> paintedVersions_;
};

} // namespace vkui
