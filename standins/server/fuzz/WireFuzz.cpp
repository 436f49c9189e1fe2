// libFuzzer entry: the message-protocol decoder on any bytes, read from a real socket with a
// request bound and a shared budget; every request read is turned into its journal line. What
// the requests held is back in the budget at the end.
#include "WireProtocol.h"
#include "rpc/ByteBudget.h"

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) return 0;
    int room = int(size) + 4096;
    ::setsockopt(fd[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fd[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break; // what does not fit is left out
        sent += size_t(n);
    }
    ::shutdown(fd[1], SHUT_WR);
    rpc::ByteBudget budget(1u << 20);
    {
        vkserver::WireReader::Limits limits;
        limits.requestBytes = 64u << 10;
        limits.shared = &budget;
        vkserver::WireReader reader(fd[0], limits);
        vkserver::WireRequest request;
        while (reader.Read(request) == vkserver::WireReader::Result::Ok) {
            const std::string line = request.Json();
            if (line.size() > 64u << 10) std::abort(); // journal lines stay short
        }
    }
    if (budget.Used() != 0) std::abort();
    ::close(fd[0]);
    ::close(fd[1]);
    return 0;
}
