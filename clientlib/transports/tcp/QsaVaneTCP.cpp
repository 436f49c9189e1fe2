/*
 * Connects to a server over IPv4 and sends messages either straight through the stream or by way
 * of a gather buffer. SendBytes() picks the path, and ReceiveBytes(), EndGather(), CloseStream()
 * or a full buffer empties the gathered bytes through sendGathered(). One mutex guards the buffer,
 * the gathering flag and the write count. A failed gathered write closes the stream, and
 * Reconnect() makes a new one.
 */
#include "QsaVaneTCP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

QsaVaneTCP::QsaVaneTCP(const char* host, int number)
    : QsaVaneTCP(host, number, kDefaultTimeoutMs) {}

// The result of connect() is not reported, so an object can exist without a connection;
// Reconnect() tries again.
QsaVaneTCP::QsaVaneTCP(const char* host, int number, int timeoutMs)
    : host_(host ? host : "127.0.0.1"), port_(PortFor(number)), timeoutMs_(timeoutMs) {
    char name[64];
    std::snprintf(name, sizeof name, "TPC@%s$%d(%d)", host_.c_str(), number, port_);
    SetTransportName(name);
    connect();
}

QsaVaneTCP::~QsaVaneTCP() = default;

// Defined here because the interface has no source file of its own.
QsaMessageGather::~QsaMessageGather() = default;

bool QsaVaneTCP::connect() {
    stream_.Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return false;
    stream_.Attach(fd); // owned from here on, also when the connection fails
    // Small messages should leave at once and not wait to be merged by the kernel; merging is done
    // by the gather.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // 2500 ms becomes 2 s and 500000 µs. Zero or less sets no limit, and the socket then blocks as
    // long as the system lets it.
    if (timeoutMs_ > 0) {
        // The send time-out bounds connect() too.
        timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port_));
    const char* target = host_.empty() ? "127.0.0.1" : host_.c_str();
    // A numeric address needs no lookup. Otherwise the first IPv4 result is used; the family hint
    // is what makes the cast to sockaddr_in valid. The socket time-outs do not bound the lookup.
    if (::inet_pton(AF_INET, target, &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(target, nullptr, &hints, &found) != 0 || !found) return false;
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    return true;
}

bool QsaVaneTCP::SendBytes(const uint8_t* data, int length, bool flush) {
    std::lock_guard lock(gatherMutex_);
    // a message begun before the gather finishes on the stream; later ones are gathered
    if (!gathering_ || stream_.PendingSend() > 0) return stream_.SendBytes(data, length, flush);
    if (!stream_.IsOpen() || length < 0 || (length > 0 && !data)) return false;
    // While gathering, flush has no effect and true means "stored". A failed write shows up in a
    // later call, or here when the buffer reaches its limit.
    gathered_.insert(gathered_.end(), data, data + length);
    return gathered_.size() < kMaxGathered || sendGathered();
}

bool QsaVaneTCP::ReceiveBytes(uint8_t* data, int length) {
    {
        // the request waiting for this answer is among what was gathered
        std::lock_guard lock(gatherMutex_);
        if (!gathered_.empty() && !sendGathered()) return false;
    }
    // Outside the lock, so other threads can send or gather while this one waits for its answer.
    return stream_.ReceiveBytes(data, length);
}

void QsaVaneTCP::BeginGather() {
    std::lock_guard lock(gatherMutex_);
    gathering_ = true;
}

bool QsaVaneTCP::EndGather() {
    std::lock_guard lock(gatherMutex_);
    // Cleared before the write, so later messages go direct even when the write fails.
    gathering_ = false;
    return gathered_.empty() || sendGathered();
}

size_t QsaVaneTCP::PendingGathered() const {
    std::lock_guard lock(gatherMutex_);
    return gathered_.size();
}

int64_t QsaVaneTCP::GatheredWrites() const {
    std::lock_guard lock(gatherMutex_);
    return gatheredWrites_;
}

// The caller holds gatherMutex_. The counter goes up once per call, however many send() calls a
// partial write needs.
bool QsaVaneTCP::sendGathered() {
    size_t sent = 0;
    ++gatheredWrites_;
    while (sent < gathered_.size()) {
        // MSG_NOSIGNAL turns a broken connection into an error result instead of a SIGPIPE that
        // would end the process.
        ssize_t n =
            ::send(stream_.Fd(), gathered_.data() + sent, gathered_.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += size_t(n);
    }
    const bool ok = sent == gathered_.size();
    // Dropped on failure too: part of it may have reached the server, and sending the rest on a
    // new connection would start in mid-message.
    gathered_.clear();
    if (!ok) stream_.Close(); // the next message finds it closed and reconnects
    return ok;
}

bool QsaVaneTCP::Reconnect() {
    CloseStream();
    return connect();
}

void QsaVaneTCP::CloseStream() {
    std::lock_guard lock(gatherMutex_);
    // what was written before the close goes out first
    if (!gathered_.empty()) sendGathered();
    stream_.Close();
}

bool QsaVaneTCP::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    // Text too long for the field is cut and still terminated.
    std::snprintf(desc->address, sizeof desc->address, "%s", host_.c_str());
    std::snprintf(desc->transport, sizeof desc->transport, "TCP%d", port_);
    return true;
}
