// The inertial tracker library's interface as the tracking server calls it: records and entry
// points, written for the stand-in library and the driver that loads it at run time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int32_t ISD_TRACKER_HANDLE; // above 0 for an open tracker
// Four bytes wide, unlike a C++ bool, so the records below keep their layout. Zero means no or
// failure.
typedef int32_t IsdBool;
typedef void* IsdWindow;

constexpr int kIsdMaxStations = 8;
constexpr int kIsdAngleEuler = 1;
constexpr int kIsdAngleQuaternion = 2;

// Each member is four bytes wide, so there is no padding: ten fields and six reserved words make
// 64 bytes.
struct ISD_TRACKER_INFO_TYPE {
    float LibVersion;
    uint32_t TrackerType;  // 1 precision series, 2 InterTrax series
    uint32_t TrackerModel; // 1 IS-300 ... 16
    uint32_t Port;
    uint32_t RecordsPerSec;
    float KBitsPerSec;
    uint32_t SyncState;
    float SyncRate;
    uint32_t SyncPhase;
    uint32_t Interface; // 1 RS-232 ... 6 PCMCIA
    uint32_t Reserved[6];
};
// Caller and library are built separately and share these records through pointers, so a shifted
// field would be misread without any error. The asserts stop the build instead.
static_assert(sizeof(ISD_TRACKER_INFO_TYPE) == 64);
static_assert(offsetof(ISD_TRACKER_INFO_TYPE, KBitsPerSec) == 20);
static_assert(offsetof(ISD_TRACKER_INFO_TYPE, Interface) == 36);

// Twelve four-byte fields and four reserved words make 64 bytes; AngleFormat is the eighth field
// and so lies at offset 28.
struct ISD_STATION_INFO_TYPE {
    uint32_t ID;
    IsdBool State;
    uint32_t Compass;
    int32_t InertiaCube;
    uint32_t Enhancement;
    uint32_t Sensitivity;
    uint32_t Prediction;
    uint32_t AngleFormat; // kIsdAngleEuler or kIsdAngleQuaternion
    IsdBool TimeStamped;
    IsdBool GetEncoderData;
    uint32_t CoordFrame;
    IsdBool GetCameraData;
    uint32_t Reserved[4];
};
static_assert(sizeof(ISD_STATION_INFO_TYPE) == 64);
static_assert(offsetof(ISD_STATION_INFO_TYPE, AngleFormat) == 28);

// The four status bytes fill one word, so the floats start at offset 4 without padding.
struct ISD_STATION_DATA_TYPE {
    uint8_t TrackingStatus;
    uint8_t NewData;
    uint8_t CommIntegrity;
    uint8_t BatteryState;
    float Euler[3];      // yaw, pitch, roll in degrees
    float Quaternion[4]; // w, x, y, z
    float Position[3];
    float TimeStamp;
    uint32_t FrameCount;
    // The fields above take 4 + 12 + 16 + 12 + 4 + 4 = 52 bytes; the rest fills the record up to
    // 444.
    uint8_t Reserved[444 - 52];
};
static_assert(sizeof(ISD_STATION_DATA_TYPE) == 444);
static_assert(offsetof(ISD_STATION_DATA_TYPE, Euler) == 4);
static_assert(offsetof(ISD_STATION_DATA_TYPE, Quaternion) == 16);

struct ISD_TRACKING_DATA_TYPE {
    ISD_STATION_DATA_TYPE Station[kIsdMaxStations];
};
static_assert(sizeof(ISD_TRACKING_DATA_TYPE) == 3552);

ISD_TRACKER_HANDLE ISD_OpenTracker(IsdWindow parent, int32_t port, IsdBool infoScreen,
                                   IsdBool verbose);
IsdBool ISD_CloseTracker(ISD_TRACKER_HANDLE handle);
IsdBool ISD_GetCommInfo(ISD_TRACKER_HANDLE handle, ISD_TRACKER_INFO_TYPE* info);
IsdBool ISD_GetTrackerConfig(ISD_TRACKER_HANDLE handle, ISD_TRACKER_INFO_TYPE* info,
                             IsdBool verbose);
// Stations are numbered from 1 to kIsdMaxStations here, while the Station array is indexed from 0.
IsdBool ISD_GetStationConfig(ISD_TRACKER_HANDLE handle, ISD_STATION_INFO_TYPE* info,
                             uint16_t station, IsdBool verbose);
IsdBool ISD_SetStationConfig(ISD_TRACKER_HANDLE handle, ISD_STATION_INFO_TYPE* info,
                             uint16_t station, IsdBool verbose);
IsdBool ISD_GetTrackingData(ISD_TRACKER_HANDLE handle, ISD_TRACKING_DATA_TYPE* data);
IsdBool ISD_UdpBroadcastData(ISD_TRACKER_HANDLE handle, uint32_t port, ISD_TRACKING_DATA_TYPE* data,
                             float* cameraData);
}
