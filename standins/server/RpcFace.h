// The remote procedure face of vkrenderd: the rendering server's DCE/RPC interface on TCP port
// 5440 + n, over the same server state as the message face.
#pragma once

#include "ServerState.h"

#include <memory>
#include <string>

namespace rpc {
class Server;
}

namespace vkserver {

class RpcFace {
public:
    static constexpr int kBasePort = 5440;

    RpcFace(ServerState& state, std::string address, int port);
    ~RpcFace();
    RpcFace(const RpcFace&) = delete;
    RpcFace& operator=(const RpcFace&) = delete;

    // Listens and starts serving; false with a message when the port cannot be had.
    bool Start(std::string& error);
    void Stop();
    int Port() const { return port_; }

    class Procedures;

private:
    ServerState& state_;
    std::string address_;
    int port_;
    std::unique_ptr<Procedures> procedures_;
    std::unique_ptr<rpc::Server> server_;
};

} // namespace vkserver
