// Value encodings of the legacy serial frames: every byte 7-bit, least significant group first.
#pragma once

#include "QsaVaneTypes.h"

#include <cstdint>
#include <vector>

namespace legacy {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEot = 0x04;
constexpr uint8_t kZTrailer = 0x3F; // "?"
constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleScale = 2607.2762777314297; // 8191 / pi

// Rounds half away from zero and clamps to [lo, hi]; NaN gives 0.
VKCLIENT_API int32_t RoundClamp(double v, int32_t lo, int32_t hi);
// Wraps v into [lo, hi) by whole ranges; far outside (more than 100 ranges) gives the bound.
VKCLIENT_API double WrapAngle(double v, double lo, double hi);

VKCLIENT_API void PutPlain(Bytes& out, int v);
VKCLIENT_API void PutInt14(Bytes& out, int32_t v);
VKCLIENT_API void PutInt21(Bytes& out, int32_t v);
VKCLIENT_API void PutInt32x5(Bytes& out, uint32_t v);
VKCLIENT_API void PutTenths14(Bytes& out, double v);
VKCLIENT_API void PutPosition21(Bytes& out, double v, int scale);
VKCLIENT_API void PutAngle14(Bytes& out, double radians);
VKCLIENT_API void PutCompactReal(Bytes& out, double x);
// Length (low 7 bits) then each character's low 7 bits; at most 127 characters are sent.
VKCLIENT_API void PutText7(Bytes& out, const char* text);
VKCLIENT_API void PutDouble(Bytes& out, double v);
// x, y, z as Position21, then yaw, pitch, roll as Angle14 with pitch folded into [-pi/2, pi/2].
VKCLIENT_API void PutPose(Bytes& out, const float* pose, int scale);

// Readers of reply items.
VKCLIENT_API int32_t Int14Signed(const uint8_t* b);
VKCLIENT_API int32_t Int21Unsigned(const uint8_t* b);
VKCLIENT_API uint32_t Int32x5(const uint8_t* b);
VKCLIENT_API double DoubleFrom(const uint8_t* b); // ten bytes

} // namespace legacy
