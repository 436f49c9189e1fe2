// Records of the channel driver: the units on the bulk pipes, the I/O control codes and their
// request and status records, and the completion statuses of handle requests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian");

namespace vkusbh {

// Device interface class of the driver, and the folder name used for it.
inline constexpr const char* kInterfaceGuid = "{151793A4-7DE0-46B8-8C72-C99415E836CB}";

// Endpoints the device's first interface must offer, in this order.
inline constexpr uint8_t kEndpointIn = 0x81;
inline constexpr uint8_t kEndpointOut = 0x02;

#pragma pack(push, 1)
struct VkUsbFrameHeader {
    uint16_t code;
    uint16_t channelId;
    uint32_t value;
};
static_assert(sizeof(VkUsbFrameHeader) == 8);
static_assert(offsetof(VkUsbFrameHeader, channelId) == 2);
static_assert(offsetof(VkUsbFrameHeader, value) == 4);

struct VkUsbConnectRequest {
    uint32_t size;
    uint16_t port;
    uint32_t sendRing;
    uint32_t receiveRing;
    uint32_t readTimeout;
    uint32_t writeTimeout;
    uint32_t reserved[2];
};
static_assert(sizeof(VkUsbConnectRequest) == 30);
static_assert(offsetof(VkUsbConnectRequest, port) == 4);
static_assert(offsetof(VkUsbConnectRequest, sendRing) == 6);
static_assert(offsetof(VkUsbConnectRequest, receiveRing) == 10);
static_assert(offsetof(VkUsbConnectRequest, readTimeout) == 14);
static_assert(offsetof(VkUsbConnectRequest, writeTimeout) == 18);
static_assert(offsetof(VkUsbConnectRequest, reserved) == 22);

struct VkUsbListenRequest {
    uint32_t size;
    uint16_t port;
    uint32_t sendRing;
    uint32_t receiveRing;
    uint32_t openTimeout;
    uint32_t readTimeout;
    uint32_t writeTimeout;
    uint32_t reserved[2];
};
static_assert(sizeof(VkUsbListenRequest) == 34);
static_assert(offsetof(VkUsbListenRequest, openTimeout) == 14);
static_assert(offsetof(VkUsbListenRequest, readTimeout) == 18);
static_assert(offsetof(VkUsbListenRequest, writeTimeout) == 22);
static_assert(offsetof(VkUsbListenRequest, reserved) == 26);
#pragma pack(pop)

struct VkUsbQueryReply {
    uint32_t noChannel;
    uint32_t bytesWaiting;
};
static_assert(sizeof(VkUsbQueryReply) == 8);

// Unit codes and the answers of an open reply.
enum : uint16_t {
    kUnitOpen = 0xAC01,
    kUnitOpenReply = 0xAC02,
    kUnitClose = 0xAC03,
    kUnitCredit = 0xAC04,
    kUnitData = 0xAC05,
};
inline constexpr uint32_t kOpenAccept = 0xAE01;
inline constexpr uint32_t kOpenRefuse = 0xAE02;

// I/O control codes (device type unknown, buffered, any access).
enum : uint32_t {
    IOCTL_VKUSBH_NOP = 0x222000,
    IOCTL_VKUSBH_CONNECT = 0x222800,
    IOCTL_VKUSBH_LISTEN = 0x222804,
    IOCTL_VKUSBH_QUERY = 0x222808,
    IOCTL_VKUSBH_SET_READ_TIMEOUT = 0x22280C,
    IOCTL_VKUSBH_SET_WRITE_TIMEOUT = 0x222810,
};

// Status word of a connect or listen reply.
enum : uint32_t {
    kOpenStatusOpen = 0,
    kOpenStatusInUse = 101,
    kOpenStatusNoSendRing = 102,
    kOpenStatusNoReceiveRing = 103,
    kOpenStatusRefused = 105,
    kOpenStatusNoAnswer = 106,
    kOpenStatusNotPowered = 107,
};

// Completion statuses of handle requests.
enum : uint32_t {
    STATUS_SUCCESS = 0x00000000,
    STATUS_TIMEOUT = 0x00000102,
    STATUS_ALREADY_DISCONNECTED = 0x80000025,
    STATUS_INVALID_PARAMETER = 0xC000000D,
    STATUS_INVALID_DEVICE_REQUEST = 0xC0000010,
    STATUS_DELETE_PENDING = 0xC0000056,
    STATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    STATUS_CANCELLED = 0xC0000120,
    STATUS_DEVICE_CONFIGURATION_ERROR = 0xC0000182,
    STATUS_INVALID_BUFFER_SIZE = 0xC0000206,
    STATUS_DEVICE_REMOVED = 0xC00002B6,
};

// Success and informational statuses; warnings and errors fail the caller's request.
constexpr bool StatusSucceeded(uint32_t status) {
    return int32_t(status) >= 0;
}

} // namespace vkusbh
