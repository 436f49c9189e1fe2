// A DCE/RPC server over TCP: one listening socket, one thread per client connection, up to a
// number of slots; when they are all taken the connection unused longest gives way to a new one.
// Connections that do not bind in time or go idle are closed, ended ones reaped at once; the
// calls in reassembly of all connections together hold a bounded number of bytes.
#pragma once

#include "rpc/ByteBudget.h"
#include "rpc/ConnectionSlots.h"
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
    // Connection slots. A new client always gets one: the connection whose last answered
    // request (or whose start) lies furthest back is closed, unless it is carrying out a call.
    size_t maxConnections = 64;
    size_t maxCallStub = 4u << 20;   // one call's request stub
    size_t maxHeldBytes = 64u << 20; // stubs in reassembly beyond 64 KiB each, all connections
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
    // Connections being served now, and how many gave way to newer ones so far.
    size_t Connections();
    uint64_t Evicted() { return slots_.Evicted(); }
    // Connections taking in bytes or carrying out a call just now.
    size_t Receiving() { return slots_.Busy(); }
    // Bytes the calls in reassembly hold against maxHeldBytes.
    size_t HeldBytes() const { return held_.Used(); }

private:
    struct Client {
        Fd fd;
        ConnectionSlots::Slot* slot = nullptr;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void admit(Fd s);
    void serve(Client* c);
    void reap(bool all);

    ServerOptions options_;
    InterfaceRegistry registry_;
    ConnectionSlots slots_;
    ByteBudget held_;
    Fd listen_;
    Fd wake_; // eventfd, readable once stopping
    Fd done_; // eventfd: a connection has ended and waits to be reaped
    uint16_t port_ = 0;
    Fd waiting_; // accepted while every slot was carrying out a call; admitted once one is free
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Client>> clients_;
    uint32_t nextAssocGroup_ = 0x1000;
};

} // namespace rpc
