// The device types of the tracking server and the model names the drivers point at.
#pragma once

constexpr int kDeviceTypeCount = 17; // types 0..15 and the "invalid" entry 16
constexpr int kModelNameCount = 42;

// Text of a device type; types outside 0..15 give the text of entry 16.
const char* DeviceTypeText(int type);
// Entry of the model-name table; an index outside it gives entry 0.
const char* ModelName(int index);

enum DeviceType : int {
    kDeviceNone = 0,
    kDeviceFakespace = 1,
    kDevicePolhemus = 2,
    kDeviceAscension = 3,
    kDeviceLogitech = 4,
    kDeviceSpatial = 5,
    kDeviceInterSense = 6,
    kDeviceASyncClient = 7,
    kDeviceSimulator = 8,
    kDeviceInterTrax = 9,
    kDevicePolhemusDll = 10,
    kDeviceRelay = 11,
    kDeviceGpsTsip = 12,
    kDeviceGpsNmea = 13,
    kDeviceUsDigital = 14,
    kDeviceFreespace = 15,
};
