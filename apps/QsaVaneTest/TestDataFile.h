// The test program's binary data file: the listener, the sources and the looping waves.
#pragma once

#include "TestState.h"

#include <cstddef>
#include <cstdint>

namespace qvt {

#pragma pack(push, 1)
struct DataFileHeader {
    char magic[2];
    int16_t zero;
    int16_t one;
    int16_t headerSize;
    int16_t sourceCount;
    int16_t sourceTag;
    int16_t waveCount;
    int16_t waveTag;
    int16_t loopMask;
    int16_t pingPong;
    int16_t absorption;
    int16_t rendering;
    int32_t sensorAssignment1;
    int32_t sensorAssignment2;
};
struct ListenerFileRecord {
    int16_t mode;
    int16_t zero;
    float head[6];
    float headSize;
    int32_t zero32;
    int16_t zero16;
    int16_t linked;
    float linkOffsets[6];
};
struct SourceFileRecord {
    int16_t id;
    int16_t orbiting;
    int16_t channel;
    int16_t radiationPoints;
    int16_t sensor;
    uint8_t zero[6];
    float gain;
    float savedGain;
    float angle;
    float speed;
    float radius;
    uint8_t zero2[4];
    float pose[6];
    float profile[kProfilePoints];
    uint8_t zero3[12];
};
struct WaveFileRecord {
    int16_t source;
    int16_t zero;
    char name[124];
};
#pragma pack(pop)

static_assert(sizeof(DataFileHeader) == 32);
static_assert(offsetof(DataFileHeader, sensorAssignment1) == 24);
static_assert(sizeof(ListenerFileRecord) == 64);
static_assert(offsetof(ListenerFileRecord, headSize) == 28);
static_assert(offsetof(ListenerFileRecord, linked) == 38);
static_assert(offsetof(ListenerFileRecord, linkOffsets) == 40);
static_assert(sizeof(SourceFileRecord) == 96);
static_assert(offsetof(SourceFileRecord, gain) == 16);
static_assert(offsetof(SourceFileRecord, pose) == 40);
static_assert(offsetof(SourceFileRecord, profile) == 64);
static_assert(sizeof(WaveFileRecord) == 128);

constexpr int kTagSize = 16;
constexpr int kSourceTagOffset = 112;
constexpr char kTrailer[] = "\nThat's all folks!\x1A"; // 19 bytes

// Writes the data file; false when it cannot be written.
bool SaveTestData(TestState& t, const std::string& path);
// Reads the data file and hands what it read to the server; false when it cannot be opened.
// A file of another kind changes nothing.
bool LoadTestData(TestState& t, const std::string& path);

} // namespace qvt
