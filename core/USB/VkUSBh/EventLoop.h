// The driver process's poll loop: watched descriptors, a 100 ms tick and work posted from
// other threads.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace vkusbh {

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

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
