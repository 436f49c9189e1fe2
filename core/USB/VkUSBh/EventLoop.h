// The driver process's poll loop: watched descriptors, a 100 ms tick and work posted from
// other threads.
#pragma once

#include <platform/UniqueFd.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace vkusbh {

using vkplatform::UniqueFd;

class EventLoop {
public:
    using Handler = std::function<void(short revents)>;

    EventLoop();
    ~EventLoop();

    // Handlers run on the loop's thread; a handler may watch, rewatch or unwatch any descriptor.
    void Watch(int fd, short events, Handler handler);
    void SetEvents(int fd, short events);
    void Unwatch(int fd);
    // Thread-safe: runs fn on the loop's thread after the current handler.
    void Post(std::function<void()> fn);
    void OnTick(std::function<void()> fn) { tick_ = std::move(fn); }
    // Runs until Stop (thread-safe, also from a signal-safe wake of the loop).
    void Run();
    void Stop();
    int wakeFd() const { return wake_.get(); }

private:
    struct Watched {
        short events;
        Handler handler;
    };
    void runPosted();

    UniqueFd wake_;  // eventfd
    UniqueFd timer_; // timerfd, 100 ms
    std::map<int, Watched> watched_;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    bool stop_ = false;
    std::function<void()> tick_;
};

} // namespace vkusbh
