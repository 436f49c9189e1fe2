// A UDP port watched until tracking data arrives on it, before the vendor library takes it.
#pragma once

#include "platform/UniqueFd.h"

class BroadcastListener {
public:
    // Datagrams one Drain takes at most, so a flood cannot hold the caller.
    static constexpr int kMaxDatagramsPerDrain = 64;

    bool Open(int port);
    void Close();
    bool IsOpen() const { return bool(fd_); }
    int Port() const { return port_; }
    // Bytes received and discarded, up to kMaxDatagramsPerDrain datagrams.
    long Drain();

private:
    vkplatform::UniqueFd fd_;
    int port_ = -1;
};
