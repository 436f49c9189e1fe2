// Small shared types of the rendering core.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace vkrender {

// x, y, z, yaw, pitch, roll: x forward, y left, z up; angles in radians, right-handed about
// z (yaw), y (pitch) and x (roll), applied in that order.
using Pose = std::array<float, 6>;
using Vec3 = std::array<double, 3>;

// The direction and distance of `target` as seen from a head at `head`.
inline Vec3 ToHeadFrame(const Pose& head, const Vec3& target) {
    double d[3] = {target[0] - head[0], target[1] - head[1], target[2] - head[2]};
    double cy = std::cos(head[3]), sy = std::sin(head[3]);
    double cp = std::cos(head[4]), sp = std::sin(head[4]);
    double cr = std::cos(head[5]), sr = std::sin(head[5]);
    // R = Rz(yaw) Ry(pitch) Rx(roll) turns head axes into world axes; apply its transpose.
    double r[3][3] = {{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr},
                      {sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr},
                      {-sp, cp * sr, cp * cr}};
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[size_t(i)] = r[0][i] * d[0] + r[1][i] * d[1] + r[2][i] * d[2];
    return out;
}

inline float DbToGain(float db) {
    return db <= -120.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

inline float PowerToDb(double meanSquare) {
    if (!(meanSquare > 1e-12)) return -120.0f;
    return std::max(-120.0f, float(10.0 * std::log10(meanSquare)));
}

} // namespace vkrender
