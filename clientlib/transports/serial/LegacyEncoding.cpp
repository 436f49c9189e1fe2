/*
 * Converts numbers, text and poses to and from 7-bit groups. The Put functions append to the
 * caller's buffer, so a frame is built by calling them in wire order; scaled values pass through
 * WrapAngle or RoundClamp first, because the integer writers simply drop the bits that don't fit.
 * The readers take a bare pointer and check no length, so the caller must have the full item in
 * memory.
 */
#include "LegacyEncoding.h"

#include <cmath>
#include <cstring>

namespace legacy {

// -2.5 becomes -3. The limits are compared as doubles before the cast, since converting a double
// outside the int32_t range is undefined.
int32_t RoundClamp(double v, int32_t lo, int32_t hi) {
    if (std::isnan(v)) return 0;
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (r < double(lo)) return lo;
    if (r > double(hi)) return hi;
    return int32_t(r);
}

double WrapAngle(double v, double lo, double hi) {
    const double range = hi - lo;
    if (std::isnan(v) || !(range > 0)) return v;
    // Bounds the loops below to about a hundred turns.
    if (v > hi + 100 * range) return hi;
    if (v < lo - 100 * range) return lo;
    while (v >= hi) {
        double n = v - range;
        // When v is so large that subtracting the range doesn't change it, the loop would never
        // end.
        if (n == v) return hi;
        v = n;
    }
    while (v < lo) {
        double n = v + range;
        if (n == v) return lo;
        v = n;
    }
    return v;
}

void PutPlain(Bytes& out, int v) {
    out.push_back(uint8_t(v & 0x7F));
}

// Keeps the low 14 bits in two's complement: 300 gives 2C 02 and -1 gives 7F 7F.
void PutInt14(Bytes& out, int32_t v) {
    const uint32_t u = uint32_t(v);
    out.push_back(uint8_t(u & 0x7F));
    out.push_back(uint8_t((u >> 7) & 0x7F));
}

void PutInt21(Bytes& out, int32_t v) {
    const uint32_t u = uint32_t(v);
    out.push_back(uint8_t(u & 0x7F));
    out.push_back(uint8_t((u >> 7) & 0x7F));
    out.push_back(uint8_t((u >> 14) & 0x7F));
}

// Four groups of 7 bits carry 28 bits, and the fifth byte the last 4.
void PutInt32x5(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 28; shift += 7) out.push_back(uint8_t((v >> shift) & 0x7F));
    out.push_back(uint8_t((v >> 28) & 0x0F));
}

void PutTenths14(Bytes& out, double v) {
    PutInt14(out, RoundClamp(v * 10.0, -8192, 8191));
}

void PutPosition21(Bytes& out, double v, int scale) {
    PutInt21(out, RoundClamp(v * double(scale), -1048575, 1048575));
}

// One radian gives 2607, sent as 2F 14. Exactly pi wraps to -pi.
void PutAngle14(Bytes& out, double radians) {
    double a = WrapAngle(radians, -kPi, kPi);
    PutInt14(out, RoundClamp(a * kAngleScale, -8192, 8191));
}

// Packs a decimal exponent into 4 bits and a 10-bit mantissa into the rest. 1.5 is scaled to 150
// with exponent -2: the first byte holds the mantissa's low 3 bits and the exponent (6E), the
// second the upper 7 bits (12).
void PutCompactReal(Bytes& out, double x) {
    if (std::isnan(x) || std::fabs(x) < 1e-7) {
        out.push_back(0);
        out.push_back(0);
        return;
    }
    double a = x;
    int e = 0;
    while (std::fabs(a) < 32 && e > -16) {
        a *= 10;
        --e;
    }
    while (std::fabs(a) > 512 && e < 16) {
        a *= 0.1;
        ++e;
    }
    const uint32_t m = uint32_t(RoundClamp(a, INT32_MIN, INT32_MAX));
    out.push_back(uint8_t(((m & 0x7) << 4) | (uint32_t(e) & 0xF)));
    out.push_back(uint8_t((m >> 3) & 0x7F));
}

void PutText7(Bytes& out, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n > 127) n = 127; // the length byte holds no more
    out.push_back(uint8_t(n));
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(text[i] & 0x7F));
}

void PutDouble(Bytes& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutInt32x5(out, uint32_t(bits & 0xFFFFFFFFu));
    PutInt32x5(out, uint32_t(bits >> 32));
}

// Reads six floats. A pitch past a quarter turn is replaced by the same orientation with yaw and
// roll turned by pi: pitch 2.0 becomes 1.1416. One fold is enough for pitches within 3*pi/2 of
// zero.
void PutPose(Bytes& out, const float* pose, int scale) {
    for (int i = 0; i < 3; ++i) PutPosition21(out, pose[i], scale);
    double yaw = pose[3], pitch = pose[4], roll = pose[5];
    if (pitch < -kPi / 2) {
        pitch = -(pitch + kPi);
        yaw += kPi;
        roll += kPi;
    } else if (pitch > kPi / 2) {
        pitch = kPi - pitch;
        yaw += kPi;
        roll += kPi;
    }
    yaw = WrapAngle(yaw, -kPi, kPi);
    roll = WrapAngle(roll, -kPi, kPi);
    PutAngle14(out, yaw);
    PutAngle14(out, pitch);
    PutAngle14(out, roll);
}

// Bit 13 is the sign, so 7F 7F is 16383 - 16384 = -1.
int32_t Int14Signed(const uint8_t* b) {
    int32_t v = int32_t(b[0] & 0x7F) | (int32_t(b[1] & 0x7F) << 7);
    return v >= 0x2000 ? v - 0x4000 : v;
}

int32_t Int21Unsigned(const uint8_t* b) {
    return int32_t(b[0] & 0x7F) | (int32_t(b[1] & 0x7F) << 7) | (int32_t(b[2] & 0x7F) << 14);
}

uint32_t Int32x5(const uint8_t* b) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[i] & 0x7F) << (7 * i);
    return v | (uint32_t(b[4] & 0x0F) << 28);
}

// Reverses PutDouble: the first five bytes are the low half of the bit pattern.
double DoubleFrom(const uint8_t* b) {
    uint64_t bits = uint64_t(Int32x5(b)) | (uint64_t(Int32x5(b + 5)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace legacy
