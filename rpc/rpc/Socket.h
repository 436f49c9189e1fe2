// Owned file descriptors and the few TCP steps the runtime needs, with deadlines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rpc {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

using Clock = std::chrono::steady_clock;

enum class IoResult { Ok, Closed, Timeout, Error, Woken };

// Connects to host:port (numeric or a name) within the deadline; an invalid Fd on failure.
Fd ConnectTcp(const std::string& host, uint16_t port, Clock::time_point deadline);

// A listening socket on address:port (port 0 picks a free one); invalid on failure.
Fd ListenTcp(const std::string& address, uint16_t port, int backlog = 16);
uint16_t LocalPort(int fd);

// Writes all bytes. `wake`, when not -1, is a descriptor whose readability aborts the wait.
IoResult SendAll(int fd, std::span<const uint8_t> data, Clock::time_point deadline, int wake = -1);
// Reads exactly out.size() bytes.
IoResult RecvExact(int fd, std::span<uint8_t> out, Clock::time_point deadline, int wake = -1);
// Reads what is there (at least one byte); `got` receives the count.
IoResult RecvSome(int fd, std::span<uint8_t> out, size_t* got, Clock::time_point deadline,
                  int wake = -1);
// True when the peer has closed the connection or it has failed (checked without waiting).
bool PeerClosed(int fd);

} // namespace rpc
