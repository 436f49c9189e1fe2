// Records that cross the connection interface.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define VKCLIENT_API __attribute__((visibility("default")))
#else
#define VKCLIENT_API
#endif

// Extended pose record: 42 words, the first of which is the record size (168).
struct QsaPoseEx {
    struct Group {
        int32_t id;
        float values[7];
    };
    int32_t size;
    int32_t value;
    Group groups[5];
};
static_assert(sizeof(QsaPoseEx) == 168);
constexpr int32_t kQsaPoseExSize = 168;

// Wave handle: 64 bytes made by the transport that opened the wave, freed by its close_wave.
// Callers read the documented fields at their 32-bit offsets (4..41). The name pointer cannot
// fit the 32-bit word at byte 0 on a 64-bit target, so it lives in the transport's own bytes at
// 56; the word at byte 0 keeps the low half of it so that old code reading it sees non-zero.
struct QsaWaveHandle {
    uint32_t nameLow;      // 0
    int32_t word4;         // 4
    int32_t word8;         // 8
    int32_t user;          // 12: belongs to the caller, survives every control call
    int32_t word16;        // 16
    float real20;          // 20: reported by the server (sample rate)
    float real24;          // 24
    uint16_t values[7];    // 28..41; values[4] and values[5] form the wave number at 36
    uint8_t transport[14]; // 42..55: the transport's
    char* name;            // 56: the transport's copy of the wave name

    int32_t waveNumber() const;
    void setWaveNumber(int32_t n);
};
static_assert(sizeof(QsaWaveHandle) == 64);
static_assert(offsetof(QsaWaveHandle, user) == 12);
static_assert(offsetof(QsaWaveHandle, real20) == 20);
static_assert(offsetof(QsaWaveHandle, values) == 28);
static_assert(offsetof(QsaWaveHandle, name) == 56);

inline int32_t QsaWaveHandle::waveNumber() const {
    return int32_t(uint32_t(values[4]) | (uint32_t(values[5]) << 16));
}
inline void QsaWaveHandle::setWaveNumber(int32_t n) {
    values[4] = uint16_t(uint32_t(n) & 0xFFFF);
    values[5] = uint16_t(uint32_t(n) >> 16);
}

// Wave open descriptor of open_wave_ex: 13 little-endian words.
#pragma pack(push, 4)
struct QsaWaveOpenDesc {
    int32_t channel;
    int32_t persistent;
    int32_t interpolator_quality;
    int32_t memory;
    int32_t memory_sample_type;
    int32_t memory_interpolator_quality;
    float memory_sample_rate;
    int64_t memory_loop_count;
    int64_t memory_loop_start_us;
    int64_t memory_loop_end_us;
};
#pragma pack(pop)
static_assert(sizeof(QsaWaveOpenDesc) == 52);
static_assert(offsetof(QsaWaveOpenDesc, memory_loop_count) == 28);

// Server description: server name, name of the asked-for list, that list's revision.
struct QsaServerDescription {
    char server[101];
    char list[1001];
    char revision[101];
};

// Connection description: server address and transport word with its number.
struct QsaConnectionDescription {
    char address[128];
    char transport[32];
};

// Address of a server object (28 bytes).
struct ServerAddress {
    int32_t kind;
    int32_t count;
    int32_t values[5];

    bool valid() const { return kind >= 1 && kind <= 16 && count >= 0 && count <= 5; }
};
static_assert(sizeof(ServerAddress) == 28);
