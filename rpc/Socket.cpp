/*
 * Opens non-blocking TCP sockets and moves data over them with a deadline. The transfer functions
 * try the system call first and turn to waitFor only when it would block, then try again. The
 * deadline is a fixed point in time, so retries share it instead of starting afresh. A readable
 * wake descriptor ends a wait early with Woken.
 */
#include "rpc/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rpc {
namespace {

// Rounds up, so 0.3 ms left becomes 1 and poll does not time out early. A passed deadline gives 0,
// because a negative timeout would make poll wait forever.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : int(left);
}

// Waits for `events` on fd. Ok, Timeout, Woken or Error.
IoResult waitFor(int fd, short events, Clock::time_point deadline, int wake) {
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        int n = ::poll(p, wake >= 0 ? 2 : 1, msLeft(deadline));
        if (n < 0) {
            // The loop computes the remaining time again, so signals do not extend the wait.
            if (errno == EINTR) continue;
            return IoResult::Error;
        }
        if (n == 0) return IoResult::Timeout;
        // Checked before fd, so a wake wins when both are ready. The descriptor is not read here
        // and stays readable.
        if (wake >= 0 && (p[1].revents & POLLIN)) return IoResult::Woken;
        // Error and hang-up events also count as Ok; the caller's next system call reports what
        // happened.
        if (p[0].revents) return IoResult::Ok;
    }
}

void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Tries the resolved addresses in order until one connects, all under the same deadline. Returns
// an empty Fd if none does.
Fd ConnectTcp(const std::string& host, uint16_t port, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return Fd();
    Fd result;
    for (addrinfo* a = list; a && !result; a = a->ai_next) {
        Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s) continue;
        int r = ::connect(s.get(), a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            if (waitFor(s.get(), POLLOUT, deadline, -1) != IoResult::Ok) continue;
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) < 0 || err) continue;
        } else if (r < 0) {
            continue;
        }
        setNoDelay(s.get());
        result = std::move(s);
    }
    ::freeaddrinfo(list);
    return result;
}

Fd ListenTcp(const std::string& address, uint16_t port, int backlog) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    // A null node together with AI_PASSIVE yields the wildcard address, so an empty address
    // listens on all interfaces.
    const char* node = address.empty() ? nullptr : address.c_str();
    if (::getaddrinfo(node, service.c_str(), &hints, &list) != 0 || !list) return Fd();
    Fd result;
    for (addrinfo* a = list; a && !result; a = a->ai_next) {
        Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!s) continue;
        // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
        int one = 1;
        ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s.get(), a->ai_addr, a->ai_addrlen) < 0) continue;
        if (::listen(s.get(), backlog) < 0) continue;
        result = std::move(s);
    }
    ::freeaddrinfo(list);
    return result;
}

// Tells which port the system picked after listening on port 0. Returns 0 on failure or for
// another address family.
uint16_t LocalPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

// On any result but Ok, part of the data may already have been sent, and the amount is not
// reported.
IoResult SendAll(int fd, std::span<const uint8_t> data, Clock::time_point deadline, int wake) {
    size_t done = 0;
    while (done < data.size()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            IoResult w = waitFor(fd, POLLOUT, deadline, wake);
            if (w != IoResult::Ok) return w;
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
    }
    return IoResult::Ok;
}

IoResult RecvSome(int fd, std::span<uint8_t> out, size_t* got, Clock::time_point deadline,
                  int wake) {
    *got = 0;
    for (;;) {
        ssize_t n = ::recv(fd, out.data(), out.size(), 0);
        if (n > 0) {
            *got = size_t(n);
            return IoResult::Ok;
        }
        // recv also returns 0 for an empty buffer, so out must have room or an open connection
        // looks closed.
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            IoResult w = waitFor(fd, POLLIN, deadline, wake);
            if (w != IoResult::Ok) return w;
            continue;
        }
        return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
    }
}

// Bytes read before a failure stay in out, but their number is lost, so the stream cannot be
// resumed from here.
IoResult RecvExact(int fd, std::span<uint8_t> out, Clock::time_point deadline, int wake) {
    size_t done = 0;
    while (done < out.size()) {
        size_t got = 0;
        IoResult r = RecvSome(fd, out.subspan(done), &got, deadline, wake);
        if (r != IoResult::Ok) return r;
        done += got;
    }
    return IoResult::Ok;
}

bool PeerClosed(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    if (p.revents & POLLIN) {
        uint8_t b;
        // Readable can mean data or end of stream; peeking tells them apart without consuming the
        // byte.
        ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        return n <= 0; // end of stream or error; pending bytes between calls are not expected
    }
    return false;
}

} // namespace rpc
