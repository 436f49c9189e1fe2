// A count of bytes that many connections draw from and give back, with a ceiling: what the
// requests being read hold at once, across every connection of a server.
#pragma once

#include <atomic>
#include <cstddef>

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
    void Give(size_t n) { used_.fetch_sub(n); }
    size_t Used() const { return used_.load(); }
    size_t Limit() const { return limit_; }

private:
    const size_t limit_;
    std::atomic<size_t> used_{0};
};

} // namespace rpc
