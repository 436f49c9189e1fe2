// How the stand-ins read an extended pose record: its group with id 0 carries the pose, as
// x, y, z, yaw, pitch, roll in its first six values; the other groups are kept by nobody.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace vkstandin {

constexpr int kExtendedPoseGroups = 5;
constexpr int kExtendedPoseValues = 7;

// ids and values: the record's five groups. False when no group has id 0.
inline bool PoseOfExtended(const int32_t* ids, const float (*values)[kExtendedPoseValues],
                           std::array<float, 6>* pose) {
    for (int g = 0; g < kExtendedPoseGroups; ++g)
        if (ids[g] == 0) {
            std::memcpy(pose->data(), values[g], 6 * sizeof(float));
            return true;
        }
    return false;
}

} // namespace vkstandin
