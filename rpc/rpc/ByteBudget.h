// A count of bytes that many connections draw from and give back, with a ceiling: what the
// requests being read hold at once, across every connection of a server.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace rpc {

class ByteBudget {
public:
    explicit ByteBudget(size_t limit) : limit_(limit) {}
    // Takes n bytes; false (and nothing taken) when that would pass the ceiling.
    bool Take(size_t n) {
        size_t used = used_.load();
        do {
            if (n > limit_ || used > limit_ - n) return false;
        } while (!used_.compare_exchange_weak(used, used + n));
        return true;
    }
    // Takes n bytes, waiting until `deadline` for others to give enough back.
    bool TakeBy(size_t n, std::chrono::steady_clock::time_point deadline) {
        if (Take(n)) return true;
        std::unique_lock lock(mutex_);
        return given_.wait_until(lock, deadline, [&] { return Take(n); });
    }
    void Give(size_t n) {
        used_.fetch_sub(n);
        std::lock_guard lock(mutex_);
        given_.notify_all();
    }
    size_t Used() const { return used_.load(); }
    size_t Limit() const { return limit_; }

private:
    const size_t limit_;
    std::atomic<size_t> used_{0};
    std::mutex mutex_;
    std::condition_variable given_;
};

} // namespace rpc
