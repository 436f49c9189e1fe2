/*
 * Buffers a connected socket in both directions. Outgoing bytes gather until the buffer is full or
 * a flush is asked for, and transmit() then empties it; incoming bytes are handed out until none
 * are left, and only then is more received. Close() resets both sides, so nothing left over
 * reaches the next descriptor.
 */
#include "QsaSocketStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

QsaSocketStream::~QsaSocketStream() {
    Close();
}

void QsaSocketStream::Attach(int fd) {
    Close();
    fd_ = fd;
}

void QsaSocketStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sendCount_ = 0;
    recvCount_ = recvPos_ = 0;
}

bool QsaSocketStream::transmit() {
    int sent = 0;
    while (sent < sendCount_) {
        ssize_t n = ::send(fd_, sendBuf_ + sent, size_t(sendCount_ - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Drops the block, part of which may already be sent, so the stream cannot be resumed
            // after a failure.
            sendCount_ = 0;
            return false;
        }
        sent += int(n);
    }
    sendCount_ = 0;
    return true;
}

bool QsaSocketStream::SendBytes(const uint8_t* data, int length, bool flush) {
    if (fd_ < 0 || length < 0 || (length > 0 && !data)) return false;
    int taken = 0;
    // Runs once even for length 0, so an empty call with flush still sends what is pending.
    do {
        // With 4090 bytes pending, 10 new ones go as 6, a transmitted block, then 4.
        int step = std::min(length - taken, kBufferSize - sendCount_);
        if (step > 0) std::memcpy(sendBuf_ + sendCount_, data + taken, size_t(step));
        sendCount_ += step;
        taken += step;
        if ((sendCount_ == kBufferSize || flush) && sendCount_ > 0 && !transmit()) return false;
    } while (taken < length);
    return true;
}

bool QsaSocketStream::ReceiveBytes(uint8_t* data, int length) {
    if (fd_ < 0 || length < 0 || (length > 0 && !data)) return false;
    int given = 0;
    while (given < length) {
        if (recvPos_ == recvCount_) {
            ssize_t n = ::recv(fd_, recvBuf_, sizeof recvBuf_, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            recvCount_ = int(n);
            recvPos_ = 0;
        }
        int step = std::min(length - given, recvCount_ - recvPos_);
        std::memcpy(data + given, recvBuf_ + recvPos_, size_t(step));
        recvPos_ += step;
        given += step;
    }
    return true;
}
