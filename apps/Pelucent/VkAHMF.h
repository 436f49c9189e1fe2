// The header record of a head map, an equaliser filter or a filter map: a 192-byte text header
// and a 208-byte parameter block (the measurement grid, the sample rate, units and the layout
// of the data behind it). Little-endian, 400 bytes; the data buffers are not part of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pelucent {

// The 400 bytes as they stand in a file.
struct VkAHMFRecord {
    char signature[8];
    char identification[32];
    char comment[140];
    uint8_t endMark;
    uint8_t reserved181[11];
    // parameter block
    uint32_t paramSize;
    uint32_t extraHeaderSize;
    uint8_t reserved200[8];
    uint32_t created;
    uint32_t epochYear;
    uint32_t totalSize;
    uint32_t filterSets;
    int32_t e1;
    uint8_t reserved228[12];
    float sampleRate;
    float length244;
    float float248;
    float float252;
    uint8_t reserved256[16];
    uint16_t countA, countB, countC;
    uint16_t e2;
    uint16_t k[6];
    uint8_t reserved292[4];
    uint8_t bytes296[4];
    uint8_t width[4];
    uint8_t distanceUnit;
    uint8_t angleUnit;
    uint8_t byte306;
    uint8_t reserved307;
    uint8_t stepKind[3];
    uint8_t reserved311;
    uint8_t layoutKind;
    uint8_t flags[12];
    uint8_t defaultsFlag;
    uint8_t reserved326[2];
    uint8_t lists[5][8];
    uint8_t reserved368[8];
    float first[3]; // axes A, B, C
    float step[3];
};
static_assert(sizeof(VkAHMFRecord) == 400);
static_assert(offsetof(VkAHMFRecord, endMark) == 180);
static_assert(offsetof(VkAHMFRecord, paramSize) == 192);
static_assert(offsetof(VkAHMFRecord, created) == 208);
static_assert(offsetof(VkAHMFRecord, totalSize) == 216);
static_assert(offsetof(VkAHMFRecord, e1) == 224);
static_assert(offsetof(VkAHMFRecord, sampleRate) == 240);
static_assert(offsetof(VkAHMFRecord, countA) == 272);
static_assert(offsetof(VkAHMFRecord, k) == 280);
static_assert(offsetof(VkAHMFRecord, width) == 300);
static_assert(offsetof(VkAHMFRecord, distanceUnit) == 304);
static_assert(offsetof(VkAHMFRecord, stepKind) == 308);
static_assert(offsetof(VkAHMFRecord, layoutKind) == 312);
static_assert(offsetof(VkAHMFRecord, defaultsFlag) == 325);
static_assert(offsetof(VkAHMFRecord, lists) == 328);
static_assert(offsetof(VkAHMFRecord, first) == 376);
static_assert(offsetof(VkAHMFRecord, step) == 388);

class VkAHMF {
public:
    enum Kind { HeadMap = 0, Equalizer = 1, FilterMap = 2 };
    enum DistanceUnit {
        Inches = 0,
        Feet = 1,
        Millimetres = 2,
        Centimetres = 3,
        Metres = 4,
        NoDistance = 6
    };
    enum AngleUnit { Radians = 16, Degrees = 17, Grads = 18, NoAngle = 20 };
    static constexpr int kSameUnit = -1;

    VkAHMF();

    void InitHeader(int kind);
    bool SetIdentification(const char* text);
    void SetComment(const char* text);
    void ApplyDefaults(int flag, uint32_t now);
    void ApplyDefaults(int flag);

    void SetAxisAFirst(float value, int unit);
    void SetAxisBFirst(float value, int unit);
    void SetAxisCFirst(float value, int unit);
    void SetAxisAStep(float value, int unit);
    void SetAxisBStep(float value, int unit);
    void SetAxisCStep(float value, int unit);
    void SetLength(float value, int unit);

    bool SetDistanceUnit(int unit);
    bool SetAngleUnit(int unit);
    double LengthFactor(int unit, bool inverse) const;
    double AngleFactor(int unit, bool inverse) const;

    void ComputeSizes();
    // The x.3x layout, from the signature.
    bool OldLayout() const { return rec_.signature[5] == '3'; }

    // Takes an extra header of `size` bytes (counted into the total size).
    void SetExtraHeader(std::unique_ptr<uint8_t[]> data, uint32_t size);
    void Release();

    VkAHMFRecord& Record() { return rec_; }
    const VkAHMFRecord& Record() const { return rec_; }
    // The 400 bytes; FromBytes refuses a buffer of another size or without the end mark.
    std::string Bytes() const;
    bool FromBytes(const void* data, size_t size);

private:
    void convertAxes(bool lengths, double f);
    float angleIn(float value, int unit) const;
    float lengthIn(float value, int unit) const;

    VkAHMFRecord rec_{};
    std::unique_ptr<uint8_t[]> extra_;
    std::unique_ptr<uint8_t[]> data_[2];
};

} // namespace pelucent
