// The channel record shared by the engine's sources.
#pragma once

#include "ChannelEngine.h"

namespace vkusbh {

struct ChannelEngine::Channel {
    HandleId handle = 0;
    uint16_t id = 0;
    uint16_t port = 0;
    int state = Closed;
    bool linked = false;
    UsbRing send;
    UsbRing receive;
    int64_t credit = 0;          // bytes the device may still receive from the host
    uint32_t sendable = 0;       // bytes that may be sent now
    uint32_t creditToReturn = 0; // bytes the host may grant the device
    IrpQueue reads;
    bool readTimeoutSet = false;
    uint32_t readTimeout = 0, readElapsed = 0;
    IrpQueue writes;
    bool writeTimeoutSet = false;
    uint32_t writeTimeout = 0, writeElapsed = 0;
    std::optional<HandleRequest> pendingOpen;
    uint32_t openTimeout = 0, openElapsed = 0;
};

inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline std::vector<uint8_t> Le32Bytes(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace vkusbh
