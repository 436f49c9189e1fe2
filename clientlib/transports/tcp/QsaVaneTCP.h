// Message serialization over a TCP connection to the server's port 5470 + n.
#pragma once

#include "QsaMessageGather.h"
#include "QsaSocketStream.h"
#include "QsaVaneSerialization.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class VKCLIENT_API QsaVaneTCP : public QsaVaneSerialization, public QsaMessageGather {
public:
    static constexpr int kBasePort = 5470;
    // Socket receive and send time-out: a server that accepts and then stays silent fails the
    // call instead of hanging it. Healthy servers answer in milliseconds.
    static constexpr int kDefaultTimeoutMs = 15000;

    // A null host is "127.0.0.1". Connects once; a failed connection shows in the first call.
    QsaVaneTCP(const char* host, int number);
    // The same with another time-out (milliseconds), for tests.
    QsaVaneTCP(const char* host, int number, int timeoutMs);
    ~QsaVaneTCP() override;

    static int PortFor(int number) {
        return number >= 1 && number <= 32 ? kBasePort + number : kBasePort + 1;
    }
    int Port() const { return port_; }

    bool SendBytes(const uint8_t* data, int length, bool flush) override;
    bool ReceiveBytes(uint8_t* data, int length) override;
    bool Reconnect() override;
    void CloseStream() override;
    const char* StreamName() override { return "TCP"; }
    bool ConnectionDescription(QsaConnectionDescription* desc) override;

    int PendingSend() const { return stream_.PendingSend(); }

    // Messages of a tick in one write (see QsaMessageGather). A message under way when the
    // gather begins goes out as before; more than kMaxGathered bytes go out at once.
    static constexpr size_t kMaxGathered = 1u << 20;
    void BeginGather() override;
    bool EndGather() override;
    // Bytes gathered and not sent yet.
    size_t PendingGathered() const;
    // Writes of gathered bytes so far (one per tick that sent anything).
    int64_t GatheredWrites() const;

private:
    bool connect();
    bool sendGathered(); // under gatherMutex_

    std::string host_;
    int port_;
    int timeoutMs_;
    QsaSocketStream stream_;
    mutable std::mutex gatherMutex_; // the gather below; taken inside the message lock
    bool gathering_ = false;
    std::vector<uint8_t> gathered_;
    int64_t gatheredWrites_ = 0;
};
