// A wave as the renderer plays it: one channel of a sound file (or all channels mixed down),
// resampled to the render rate. Immutable once loaded; shared by every handle that plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vkrender {

struct WaveData {
    std::string path;
    int channel = -1;    // -1: every channel mixed down
    double fileRate = 0; // the file's own rate
    int fileChannels = 0;
    int64_t fileFrames = 0; // frames at the file's rate
    double renderRate = 0;
    std::vector<float> samples; // mono, at the render rate

    int64_t frames() const { return int64_t(samples.size()); }
    // Frame positions between the file's rate and the render rate.
    int64_t ToFileFrames(int64_t renderFrames) const;
    int64_t ToRenderFrames(int64_t fileFrames) const;

    // Reads and converts; null with a reason when the file cannot be read or has no such
    // channel.
    static std::shared_ptr<const WaveData> Load(const std::string& path, int channel,
                                                double renderRate, std::string* error);
};

} // namespace vkrender
