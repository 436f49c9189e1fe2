// The start-up settings of the tracking server, filled from its command line.
#pragma once

#include "TrakTypes.h"

#include <cstdint>

struct ZetOptions {
    static constexpr int kUsbPort = 257;

    int32_t sharedMemoryId = -1; // 0..15; -1: derived from the port at open
    int32_t deviceType = 2;
    int32_t port = 1;
    int32_t joystickPort = 0;
    uint32_t sensorMask = 1;
    uint32_t componentMask = 3;
    uint32_t units = 1;
    int32_t synchronization = 0;
    int32_t rollAll = 0;
    int32_t bore = 0;
    int32_t continuous = 1;
    int32_t query = 0;
    vctr6 offset{};
    vctr3 hemisphere{1, 0, 0};
    vctr3 alignX{99, 0, 0};
    vctr3 alignY{0, 99, 0};

    bool AlignmentGiven() const { return alignX.x != 99 || alignY.y != 99; }
};

// Texts of the settings as the echoes and reports show them.
const char* SyncText(int sync);        // "Internal", "External", "CRT"; null for other values
const char* UnitsText(unsigned units); // "CM", "METER", "INCH"
