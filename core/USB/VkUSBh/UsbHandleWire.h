// Messages on a device-interface socket (one connection per handle): requests from the client
// and their replies, each one sequenced packet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vkusbh {

enum : uint32_t {
    kHandleRead = 1,    // length: bytes wanted
    kHandleWrite = 2,   // payload: bytes to write
    kHandleControl = 3, // code: control code; length: output length; payload: input
    kHandleCancel = 4,  // code: tag of the request to cancel; no reply of its own
};

struct HandleMessage {
    uint32_t op;
    uint32_t tag;
    uint32_t code;
    uint32_t length;
};
static_assert(sizeof(HandleMessage) == 16);

struct HandleReply {
    uint32_t tag;
    uint32_t status;
    uint32_t information;
    uint32_t reserved;
};
static_assert(sizeof(HandleReply) == 16);

// Largest read, write or control payload one message carries.
inline constexpr uint32_t kHandleMaxPayload = 65536;

} // namespace vkusbh
