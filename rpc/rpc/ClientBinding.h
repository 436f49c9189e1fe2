// The client side: a binding to one interface at host:port. Making it does not connect; the first
// call connects and binds, later calls reuse the association. Calls from several threads take
// turns on it.
#pragma once

#include "rpc/Pdu.h"
#include "rpc/Socket.h"
#include "rpc/Status.h"

#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace rpc {

struct ClientOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds callTimeout{30000};
    size_t maxResponseStub = 16u << 20;
};

class ClientBinding {
public:
    ClientBinding(std::string host, uint16_t port, const SyntaxId& interface,
                  ClientOptions options = {});
    ~ClientBinding();
    ClientBinding(const ClientBinding&) = delete;
    ClientBinding& operator=(const ClientBinding&) = delete;

    // One call of procedure `opnum`: 0 with the response stub in `out`, or a status
    // (kServerUnavailable when no connection could be made, a fault's status, ...).
    Status Call(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out);

    // Drops the association; the next call makes a new one.
    void Disconnect();

    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }

private:
    Status connect(Clock::time_point deadline);
    // Reads one whole fragment into frag_.
    Status readFragment(Header* h, Clock::time_point deadline);

    std::string host_;
    uint16_t port_;
    SyntaxId interface_;
    ClientOptions options_;

    std::mutex mutex_;
    Fd fd_;
    uint16_t xmit_ = kMinFragment;
    uint32_t nextCallId_ = 1;
    std::vector<uint8_t> frag_;
};

} // namespace rpc
