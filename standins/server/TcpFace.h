// The TCP face of vkrenderd: listens on 5470 + n and serves each connection on its own thread,
// in --max-connections slots; when they are all taken, the connection whose last answered request
// lies furthest back gives way to a new one. A finished connection is joined and closed at once.
#pragma once

#include "ServerState.h"

#include <platform/UniqueFd.h>

#include "rpc/ConnectionSlots.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vkserver {

using vkplatform::UniqueFd;

class TcpFace {
public:
    static constexpr int kBasePort = 5470;

    TcpFace(ServerState& state, std::string address, int port);
    ~TcpFace();
    TcpFace(const TcpFace&) = delete;
    TcpFace& operator=(const TcpFace&) = delete;

    // Binds, listens and starts accepting; false with a message when the port cannot be had.
    bool Start(std::string& error);
    // Stops accepting, ends every connection and joins every thread.
    void Stop();
    int Port() const { return port_; }
    // Connections being served now.
    size_t Connections();
    // Connections that gave way to newer ones so far.
    uint64_t Evicted() { return slots_.Evicted(); }

private:
    struct Connection {
        UniqueFd fd;
        rpc::ConnectionSlots::Slot* slot = nullptr;
        std::thread thread;
        bool done = false; // under mutex_
    };
    void acceptLoop();
    void admit(UniqueFd fd);
    void reap(bool all);

    ServerState& state_;
    std::string address_;
    int port_;
    rpc::ConnectionSlots slots_;
    UniqueFd listen_;
    UniqueFd waiting_; // accepted while every slot was answering; admitted once one is free
    UniqueFd wake_;    // eventfd that ends the accept loop
    UniqueFd done_;    // eventfd: a connection has finished and waits to be reaped
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    bool stopping_ = false;
};

} // namespace vkserver
