// A head map: the head-related impulse responses of a SOFA file, resampled to the render rate
// and kept as the spectra of the partitions the convolver uses. Immutable once loaded.
#pragma once

#include "FftPlan.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vkrender {

class HeadMap {
public:
    // Reads `path` with libmysofa; null (and a reason in `error`) when it cannot be read or
    // holds no two-ear responses.
    static std::shared_ptr<const HeadMap> Load(const std::string& path, double sampleRate,
                                               const FftPlan& fft, std::string* error);

    const std::string& path() const { return path_; }
    int measurements() const { return measurements_; }
    int partitions() const { return partitions_; }
    int filterLength() const { return filterLength_; }
    // Direction of measurement m as a unit vector in head coordinates (x front, y left, z up).
    std::array<float, 3> direction(int m) const;

    // The measurement nearest to a direction in head coordinates; any length but 0 (which
    // reads as straight ahead).
    int Nearest(float x, float y, float z) const;
    // Spectrum of partition p of the response for ear 0 (left) or 1 (right) of measurement m.
    const Complex* Spectrum(int m, int ear, int p) const {
        return spectra_.data() +
               ((size_t(m) * 2 + size_t(ear)) * size_t(partitions_) + size_t(p)) * size_t(bins_);
    }

private:
    HeadMap() = default;
    int NearestSlow(float x, float y, float z) const;

    static constexpr int kAzimuthCells = 180; // 2 degrees each
    static constexpr int kElevationCells = 91;

    std::string path_;
    int measurements_ = 0;
    int partitions_ = 0;
    int bins_ = 0;
    int filterLength_ = 0;
    std::vector<float> directions_; // 3 per measurement
    std::vector<Complex> spectra_;
    std::vector<uint16_t> nearest_; // kElevationCells x kAzimuthCells
};

} // namespace vkrender
