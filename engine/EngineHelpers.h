// Small pieces the engine objects share.
#pragma once

#include "PoseTypes.h"

#include <cmath>
#include <cstring>
#include <string>

namespace enginehelp {

constexpr float kDegToRad = float(M_PI / 180.0);
constexpr float kRadToDeg = float(180.0 / M_PI);

// A getter's text: the buffer's first and last characters cleared, at most size - 1 copied.
// False for a null buffer or a size below 1.
inline bool CopyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return false;
    buffer[0] = '\0';
    buffer[size - 1] = '\0';
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

// A setter's text of a given length (0 or less: empty), up to its first NUL.
inline std::string TextOf(const char* text, int length) {
    if (!text || length <= 0) return {};
    return std::string(text, strnlen(text, size_t(length)));
}

inline euler Normalized(float yaw, float pitch, float roll) {
    euler e{yaw, pitch, roll};
    e.Normalize();
    return e;
}

// 20 log10 of a linear gain, -120 dB for a gain of 0 or less.
inline float GainDb(float linear) {
    if (!(linear > 0)) return -120.0f;
    float db = 20.0f * std::log10(linear);
    return db < -120.0f ? -120.0f : db;
}

} // namespace enginehelp
