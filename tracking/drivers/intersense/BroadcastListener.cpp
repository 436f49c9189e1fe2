/*
 * Watches a UDP port without blocking, so that its caller can tell when data has begun to arrive.
 * Open binds the socket, and Drain empties it and returns the byte count.
 */
#include "BroadcastListener.h"

#include <netinet/in.h>
#include <sys/socket.h>

bool BroadcastListener::Open(int port) {
    Close();
    if (port < 0 || port > 65535) return false;
    vkplatform::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    // Shared with the library that binds the port next; data from other hosts is welcome.
    int on = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    int size = 65536;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Taken over only after bind succeeds; an early return leaves the listener closed, with port
    // -1.
    fd_ = std::move(fd);
    port_ = port;
    return true;
}

void BroadcastListener::Close() {
    fd_.reset();
    port_ = -1;
}

long BroadcastListener::Drain() {
    if (!fd_) return 0;
    long total = 0;
    char buf[2048];
    for (int i = 0; i < kMaxDatagramsPerDrain; ++i) {
        const ssize_t n = recv(fd_.get(), buf, sizeof buf, 0);
        // The socket does not block, so an empty queue ends the loop at once; so does an empty
        // datagram.
        if (n <= 0) break;
        total += n;
    }
    return total;
}
