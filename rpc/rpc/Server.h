// A DCE/RPC server over TCP: one listening socket, one thread per client connection, up to a
// cap; connections that do not bind in time or go idle are closed, ended ones reaped at once.
#pragma once

#include "rpc/ServerConnection.h"
#include "rpc/Socket.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rpc {

struct ServerOptions {
    std::string address = "127.0.0.1"; // loopback unless told otherwise
    size_t maxConnections = 64;        // further clients are closed at once
    size_t maxCallStub = 4u << 20;
    std::chrono::milliseconds sendTimeout{30000};  // a client that stops reading is dropped
    std::chrono::milliseconds bindTimeout{10000};  // a connection that has not bound is closed
    std::chrono::milliseconds idleTimeout{300000}; // a bound connection that sends nothing
};

class Server {
public:
    explicit Server(ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Interfaces are added before Start.
    void Register(const SyntaxId& syntax, uint16_t opnumCount, Dispatch dispatch);

    // Opens the listening socket (port 0 picks one); false when it cannot be had.
    bool Listen(uint16_t port);
    uint16_t Port() const { return port_; }

    // Serves in background threads until Stop (or destruction).
    bool Start();
    void Stop();
    // Connections being served now.
    size_t Connections();

private:
    struct Client {
        Fd fd;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Client* c);
    void reap(bool all);

    ServerOptions options_;
    InterfaceRegistry registry_;
    Fd listen_;
    Fd wake_; // eventfd, readable once stopping
    Fd done_; // eventfd: a connection has ended and waits to be reaped
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Client>> clients_;
    uint32_t nextAssocGroup_ = 0x1000;
};

} // namespace rpc
