// The motion-sensor library's interface as the tracking server calls it, written for the
// stand-in library and the driver that loads it at run time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int FreespaceDeviceId;

enum {
    FREESPACE_SUCCESS = 0,
    FREESPACE_ERROR_NOT_FOUND = -1,
    FREESPACE_ERROR_TIMEOUT = -2,
    FREESPACE_ERROR_IO = -3,
    FREESPACE_ERROR_MALFORMED_MESSAGE = -4,
    FREESPACE_ERROR_BUFFER_TOO_SMALL = -5,
};

constexpr int kFreespaceMaxDevices = 128;
constexpr int kFreespaceMessageSize = 96;
constexpr int kFreespaceOrientationType = 48;
constexpr int kFreespaceMotionControlType = 34;

struct FreespaceDeviceInfo {
    const char* name;
    uint16_t vendor;
    uint16_t product;
};

// The five flag bytes of the motion-control message, in wire order.
struct freespace_DataMotionControl {
    uint8_t enableBodyMotion;
    uint8_t enableUserPosition;
    uint8_t inhibitPowerManager;
    uint8_t enableMouseMovement;
    uint8_t disableFreespace;
};
static_assert(sizeof(freespace_DataMotionControl) == 5);

struct freespace_Orientation {
    int16_t w, x, y, z; // scale 2^-14
};
static_assert(sizeof(freespace_Orientation) == 8);

struct freespace_message {
    int32_t messageType;
    union {
        freespace_Orientation orientation;
        freespace_DataMotionControl motionControl;
        uint8_t raw[kFreespaceMessageSize];
    };
};

// Wire form of a message: type byte, payload little-endian.
constexpr int kFreespaceOrientationLength = 1 + 8;
constexpr int kFreespaceMotionControlLength = 1 + 5;

int freespace_init(void);
const char* freespace_version(void);
int freespace_getDeviceList(FreespaceDeviceId* list, int listSize, int* listSizeOut);
int freespace_openDevice(FreespaceDeviceId id);
void freespace_closeDevice(FreespaceDeviceId id);
int freespace_send(FreespaceDeviceId id, const uint8_t* message, int length);
int freespace_read(FreespaceDeviceId id, uint8_t* message, int maxLength, unsigned timeoutMs,
                   int* actualLength);
int freespace_decode_message(const uint8_t* message, int length, freespace_message* out,
                             uint8_t version);
// The encoded length, or a negative error.
int freespace_encodeDataMotionControl(const freespace_DataMotionControl* s, uint8_t* message,
                                      int maxLength);
int freespace_getDeviceInfo(FreespaceDeviceId id, FreespaceDeviceInfo* info);
}
