/*
 * Builds waitable timers on timerfd, optionally shared by name within the process. Create finds or
 * makes a timer, Set arms it, and Wait polls the descriptor and reads the expiry count, which uses
 * the expiry up. A manual-reset timer records that in signalled_, so later waits succeed until Set
 * or Cancel clears it. The registry holds weak pointers, so a name doesn't keep its timer alive.
 */
#include "platform/WaitableTimer.h"
#include "platform/MonotonicClock.h"

#include <cerrno>
#include <map>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>

namespace vk {
namespace {

std::mutex g_registryMutex;
// Hold g_registryMutex for every use of the map.
std::map<std::string, std::weak_ptr<WaitableTimer>>& registry() {
    static std::map<std::string, std::weak_ptr<WaitableTimer>> timers;
    return timers;
}

timespec fromMs(int ms) {
    timespec t{};
    t.tv_sec = ms / 1000;
    t.tv_nsec = long(ms % 1000) * 1000000L;
    return t;
}

int64_t nowMs() {
    return vk::MonotonicNs() / 1000000;
}

} // namespace

std::shared_ptr<WaitableTimer> WaitableTimer::Create(bool manualReset, const char* name) {
    std::string key = name ? name : "";
    std::lock_guard lock(g_registryMutex);
    if (!key.empty()) {
        auto it = registry().find(key);
        // A living timer keeps the reset mode it was made with; manualReset is ignored here.
        if (it != registry().end())
            if (auto living = it->second.lock()) return living;
    }
    vkplatform::UniqueFd fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!fd) return nullptr;
    std::shared_ptr<WaitableTimer> timer(new WaitableTimer(std::move(fd), manualReset, key));
    if (!key.empty()) registry()[key] = timer;
    return timer;
}

WaitableTimer::WaitableTimer(vkplatform::UniqueFd fd, bool manual, std::string name)
    : fd_(std::move(fd)), manual_(manual), name_(std::move(name)) {}

WaitableTimer::~WaitableTimer() {
    if (name_.empty()) return;
    std::lock_guard lock(g_registryMutex);
    auto it = registry().find(name_);
    // Another thread may have made a new timer under this name meanwhile; its entry isn't expired
    // and must stay.
    if (it != registry().end() && it->second.expired()) registry().erase(it);
}

bool WaitableTimer::Set(int dueMs, int periodMs) {
    itimerspec spec{};
    spec.it_value = fromMs(dueMs > 0 ? dueMs : 0);
    if (dueMs <= 0) spec.it_value.tv_nsec = 1; // a zero value would disarm the timer
    if (periodMs > 0) spec.it_interval = fromMs(periodMs);
    std::lock_guard lock(mutex_);
    signalled_ = false;
    return ::timerfd_settime(fd_.get(), 0, &spec, nullptr) == 0;
}

bool WaitableTimer::Cancel() {
    // An all-zero time disarms the timer.
    itimerspec spec{};
    std::lock_guard lock(mutex_);
    signalled_ = false;
    return ::timerfd_settime(fd_.get(), 0, &spec, nullptr) == 0;
}

bool WaitableTimer::Wait(int ms, uint64_t* expired) {
    if (expired) *expired = 0;
    if (ms < 0 || ms > kLongestWaitMs) ms = kLongestWaitMs;
    const int64_t until = nowMs() + ms;
    while (true) {
        if (manual_) {
            std::lock_guard lock(mutex_);
            // expired stays 0 on this path, as the count went to the waiter that read it.
            if (signalled_) return true;
        }
        int left = int(until - nowMs());
        pollfd p{fd_.get(), POLLIN, 0};
        // Clamped because poll takes a negative timeout as endless.
        int r = ::poll(&p, 1, left > 0 ? left : 0);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0) {
            uint64_t n = 0;
            // another waiter may have taken this expiry: then wait on
            if (::read(fd_.get(), &n, sizeof n) == ssize_t(sizeof n) && n > 0) {
                // With due time and period both 10 ms, a first read after 35 ms gives 3.
                if (expired) *expired = n;
                if (manual_) {
                    std::lock_guard lock(mutex_);
                    signalled_ = true;
                }
                return true;
            }
        }
        if (nowMs() >= until) return false;
    }
}

} // namespace vk
