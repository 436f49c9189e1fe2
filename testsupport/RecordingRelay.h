// A TCP relay for tests: clients connect to Port(), each connection is forwarded to
// 127.0.0.1:target and everything that passes is recorded. The record can be written as a
// capture file (raw IPv4 with made-up TCP framing) for a protocol analyser.
#pragma once

#include "rpc/Socket.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rpctest {

class RecordingRelay {
public:
    struct Chunk {
        int connection;
        bool fromClient;
        std::vector<uint8_t> bytes;
    };

    explicit RecordingRelay(uint16_t target);
    ~RecordingRelay();

    uint16_t Port() const { return port_; }
    // Stops relaying (closing open connections) and returns the record.
    std::vector<Chunk> Stop();

    // Writes a pcap file in which the server listens on `serverPort`.
    static bool WritePcap(const std::string& path, const std::vector<Chunk>& chunks,
                          uint16_t serverPort);

private:
    void run();
    void relay(int connection, rpc::Fd client);

    uint16_t target_;
    rpc::Fd listen_;
    rpc::Fd wake_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
};

} // namespace rpctest
