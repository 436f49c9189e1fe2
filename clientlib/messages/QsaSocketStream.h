// A connected stream socket with 4096-byte send and receive buffers: the byte stream under the
// message serialization. Owns the descriptor.
#pragma once

#include "QsaVaneMessage.h"

#include <cstdint>

class VKCLIENT_API QsaSocketStream : public QsaByteStream {
public:
    static constexpr int kBufferSize = 4096;

    QsaSocketStream() = default;
    ~QsaSocketStream() override;
    QsaSocketStream(const QsaSocketStream&) = delete;
    QsaSocketStream& operator=(const QsaSocketStream&) = delete;

    // Takes ownership of a connected descriptor (closing any held one) and empties both buffers.
    void Attach(int fd);
    // Closes the descriptor and marks it invalid (-1).
    void Close();
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Copies into the send buffer, transmitting every full block and, with flush, the rest.
    // Sends never raise SIGPIPE.
    bool SendBytes(const uint8_t* data, int length, bool flush) override;
    // Hands out buffered bytes first, refilling with one receive of up to 4096 bytes. A closed
    // peer, an error or the socket's receive time-out fails.
    bool ReceiveBytes(uint8_t* data, int length) override;

    int PendingSend() const { return sendCount_; }

private:
    bool transmit();

    int fd_ = -1;
    uint8_t sendBuf_[kBufferSize];
    int sendCount_ = 0;
    uint8_t recvBuf_[kBufferSize];
    int recvCount_ = 0;
    int recvPos_ = 0;
};
