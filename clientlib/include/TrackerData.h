// One tracking bin in shared memory: 1464 bytes, little-endian, doubles aligned to 8. Every
// reader and the writer map the same bytes, so each offset is fixed.
#pragma once

#include "TrakTypes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The flags word
enum : uint32_t {
    kTrakFlagStationBits = 0xF, // low four bits of the station mask
    kTrakFlagComponents = 0xF0, // components present, shifted left by 4
    kTrakFlagPosition = 0x10,
    kTrakFlagEuler = 0x20,
    kTrakFlagQuaternion = 0x40,
    kTrakFlagUnits = 0xF00,      // units code of the positions, shifted left by 8
    kTrakFlagDigiValid = 0x1000, // digi_state is valid
};

// Component mask (flags bits 4-7 shifted down) and units codes
enum : unsigned { kTrakPosition = 1, kTrakEuler = 2, kTrakQuaternion = 4 };
enum : unsigned { kTrakInches = 0, kTrakCentimeters = 1, kTrakMeters = 3 };

constexpr int kTrakStations = 32;
constexpr int kTrakDescriptorSize = 128;

struct TrackerData {
    int32_t device_id = -1;
    uint32_t flags = 0;
    uint32_t digi_state = 0;
    vctr6 vector[kTrakStations];
    quaternion quat[kTrakStations];
    double time_in = 0.0;
    double time_out = 0.0;
    uint32_t count = 0;
    uint8_t active = 0;
    char descriptor[kTrakDescriptorSize] = "Not Detected";
    double sample_rate = 0.0;
    uint32_t station_mask = 0;
};

static_assert(sizeof(TrackerData) == 1464);
static_assert(std::is_standard_layout_v<TrackerData> && std::is_trivially_copyable_v<TrackerData>);
static_assert(offsetof(TrackerData, device_id) == 0);
static_assert(offsetof(TrackerData, flags) == 4);
static_assert(offsetof(TrackerData, digi_state) == 8);
static_assert(offsetof(TrackerData, vector) == 12);
static_assert(offsetof(TrackerData, vector) + offsetof(vctr6, yaw) == 24);
static_assert(offsetof(TrackerData, quat) == 780);
static_assert(offsetof(TrackerData, time_in) == 1296);
static_assert(offsetof(TrackerData, time_out) == 1304);
static_assert(offsetof(TrackerData, count) == 1312);
static_assert(offsetof(TrackerData, active) == 1316);
static_assert(offsetof(TrackerData, descriptor) == 1317);
static_assert(offsetof(TrackerData, sample_rate) == 1448);
static_assert(offsetof(TrackerData, station_mask) == 1456);
