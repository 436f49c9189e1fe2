/*
 * Runs handlers, posted work and the tick one after another on the thread that calls Run, so they
 * need no locks among themselves. Each round polls the wake eventfd, the timer and the watched
 * descriptors, then runs posted work, the ready handlers and last the tick. Post is the way in
 * from other threads: it queues under the mutex and writes to the eventfd to end the poll.
 */
#include "EventLoop.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vkusbh {

EventLoop::EventLoop()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    itimerspec spec{};
    spec.it_value.tv_nsec = 1000000;      // first expiry after 1 ms
    spec.it_interval.tv_nsec = 100000000; // then every 100 ms
    if (timer_) ::timerfd_settime(timer_.get(), 0, &spec, nullptr);
}

EventLoop::~EventLoop() = default;

void EventLoop::Watch(int fd, short events, Handler handler) {
    watched_[fd] = Watched{events, std::move(handler)};
}

void EventLoop::SetEvents(int fd, short events) {
    auto it = watched_.find(fd);
    if (it != watched_.end()) it->second.events = events;
}

void EventLoop::Unwatch(int fd) {
    watched_.erase(fd);
}

void EventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

// Goes through Post so that stop_ changes on the loop's thread and a sleeping poll wakes up to see
// it.
void EventLoop::Stop() {
    Post([this] { stop_ = true; });
}

void EventLoop::runPosted() {
    for (;;) {
        // The batch is swapped out so that each fn runs without the lock and may call Post itself;
        // the outer loop then picks up what it added.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work.swap(posted_);
        }
        if (work.empty()) return;
        for (auto& fn : work) fn();
    }
}

void EventLoop::Run() {
    while (!stop_) {
        // Built anew each round because handlers change watched_. Slots 0 and 1 are the eventfd
        // and the timer, so watched descriptors start at 2.
        std::vector<pollfd> fds;
        fds.push_back({wake_.get(), POLLIN, 0});
        fds.push_back({timer_.get(), POLLIN, 0});
        for (auto& [fd, w] : watched_) fds.push_back({fd, w.events, 0});
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) {
            uint64_t count;
            [[maybe_unused]] ssize_t r = ::read(wake_.get(), &count, sizeof count);
        }
        runPosted();
        for (size_t i = 2; i < fds.size() && !stop_; ++i) {
            if (!fds[i].revents) continue;
            auto it = watched_.find(fds[i].fd);
            if (it == watched_.end()) continue; // unwatched by an earlier handler
            Handler h = it->second.handler;     // the handler may unwatch itself
            h(fds[i].revents);
            runPosted();
        }
        // The tick comes last: what had already arrived when it fell due (a device's answer to
        // a connect, say) is taken before its time-outs are judged.
        if (fds[1].revents && !stop_) {
            uint64_t count;
            if (::read(timer_.get(), &count, sizeof count) > 0 && tick_) tick_();
            runPosted();
        }
    }
}

} // namespace vkusbh
