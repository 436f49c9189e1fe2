/*
 * Runs one body at a time on a std::thread and tracks its end through a Run record that the thread
 * shares. mutex_ guards the members, but waits for the body happen on a copy of run_ with the
 * mutex released, so that Stop and Object stay usable meanwhile. A thread that has ended stays
 * joinable until Join or the next StartBody collects it.
 */
#include "MemberThread.h"

#include <system_error>

MemberThread::MemberThread() = default;

MemberThread::~MemberThread() {
    stop_.Set();
    std::unique_lock<std::mutex> lock(mutex_);
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own body: the thread cannot join itself. It touches nothing of this
        // object once its body returns (only its shared run record), so it may finish alone.
        thread_.detach();
        return;
    }
    // Join takes the same mutex, which is not recursive.
    lock.unlock();
    Join(-1);
}

bool MemberThread::StartBody(void* object, std::function<void()> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) {
        if (!run_->done.IsSet()) return false; // still running
        thread_.join();                        // ended: its body has returned
        id_ = {};
    }
    object_ = object;
    body_ = std::move(body);
    stop_.Reset();
    auto run = std::make_shared<Run>();
    try {
        // The thread works on its own copy of the body, so Stop can clear body_ while it runs.
        thread_ = std::thread([run, fn = body_] {
            fn();
            run->done.Set();
        });
    } catch (const std::system_error&) {
        stop_.Set();
        return false;
    }
    run_ = std::move(run);
    id_ = thread_.get_id();
    return true;
}

bool MemberThread::IsSelf() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable() && id_ == std::this_thread::get_id();
}

bool MemberThread::IsFinished(int ms) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return true;
        run = run_;
    }
    return run->done.Wait(ms);
}

bool MemberThread::Join(int ms) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return false;
        if (id_ == std::this_thread::get_id()) return false; // a thread cannot wait for itself
        run = run_;
    }
    if (!run->done.Wait(ms)) return false;
    std::thread ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // During the wait another caller may have joined this thread or started a new one. Moving
        // thread_ out under the mutex lets a single caller join it.
        if (run_ == run && thread_.joinable()) {
            ended = std::move(thread_);
            id_ = {};
        }
    }
    if (ended.joinable()) ended.join();
    return true;
}

void MemberThread::Stop(bool wait) {
    stop_.Set();
    if (wait && !IsSelf()) Join(-1);
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = nullptr;
}

void* MemberThread::Object() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return object_;
}
