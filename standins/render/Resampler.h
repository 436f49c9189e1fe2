// Sample-rate conversion of whole signals: windowed-sinc interpolation from a polyphase table.
#pragma once

#include <vector>

namespace vkrender {

// The rates sound files and head maps are converted from; outside them a conversion table or
// its output would be far larger than the file.
constexpr double kMinFileRate = 1000;
constexpr double kMaxFileRate = 768000;
inline bool FileRateSupported(double rate) {
    return rate >= kMinFileRate && rate <= kMaxFileRate;
}

class Resampler {
public:
    Resampler(double fromRate, double toRate);
    // Converts one channel; equal rates copy.
    std::vector<float> Process(const std::vector<float>& in) const;

private:
    double ratio_ = 1;
    int half_ = 0;
    int taps_ = 0;
    std::vector<float> table_; // (phases + 1) x taps
};

inline std::vector<float> Resample(const std::vector<float>& in, double fromRate, double toRate) {
    return Resampler(fromRate, toRate).Process(in);
}

} // namespace vkrender
