// Runs one member function of an object on a thread of its own, stopped through a stop event.
// The thread is always joined before the thread object goes away, and a start while a thread
// still runs is refused, so one body never runs twice at once. An owner declares its
// MemberThread after everything the body uses (or stops it in its own destructor).
#pragma once

#include "platform/Event.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class MemberThread {
public:
    MemberThread();
    // Stop(true): asks the thread to stop and waits for it.
    ~MemberThread();
    MemberThread(const MemberThread&) = delete;
    MemberThread& operator=(const MemberThread&) = delete;

    // Runs (object->*body)() on a new thread; false, and nothing started, while a thread runs
    // or when no thread can be made. object must not be null.
    template <class T> bool Start(T* object, void (T::*body)()) {
        return StartBody(object, [object, body] { (object->*body)(); });
    }
    bool Start(void* object, void (*body)(void*)) {
        return StartBody(object, [object, body] { body(object); });
    }

    // The stop event is set: the body should leave its loop.
    bool StopRequested() const { return stop_.IsSet(); }
    // Waits up to ms (negative: without limit) for a stop request; for bodies that sleep.
    bool WaitForStop(int ms) { return stop_.Wait(ms); }
    // No thread, or the thread ends within ms milliseconds (negative: without limit).
    bool IsFinished(int ms);
    bool IsRunning() { return !IsFinished(0); }
    // False when there is no thread or it has not ended within ms; a thread that has ended is
    // joined and forgotten. A thread still running is kept, never abandoned.
    bool Join(int ms);
    // Sets the stop event; with wait, and when not called from the thread itself, waits until
    // the thread has ended. Then forgets the body (the object stays).
    void Stop(bool wait);

    void* Object() const;

private:
    struct Run {
        vk::Event done{true, false};
    };

    bool StartBody(void* object, std::function<void()> body);
    bool IsSelf() const;

    mutable std::mutex mutex_; // guards everything below but the stop event
    void* object_ = nullptr;
    std::function<void()> body_;
    vk::Event stop_{true, true};
    std::thread thread_;
    std::thread::id id_;
    std::shared_ptr<Run> run_; // shared with the thread, which signals its end there
};
