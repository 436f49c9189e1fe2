// A single-producer single-consumer ring of planar multi-channel frames. Neither side ever
// blocks or allocates after construction, so the consumer may be an audio callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vkrender {

class MixRing {
public:
    // `capacity` is rounded up to a power of two.
    MixRing(int channels, int capacity);

    int channels() const { return channels_; }
    int64_t capacity() const { return int64_t(mask_) + 1; }
    // Frames written and not yet read (either side).
    int64_t Fill() const;

    // Producer: writes `frames` frames, in[c] the samples of channel c (null: silence). False,
    // writing nothing, when there is no room.
    bool Write(const float* const* in, int frames);
    // Consumer: reads up to `frames` frames into out[c] (null: channel skipped); the number read.
    int Read(float* const* out, int frames);

private:
    const int channels_;
    const uint64_t mask_;
    std::vector<float> data_; // channel c at c * capacity
    alignas(64) std::atomic<uint64_t> write_{0};
    alignas(64) std::atomic<uint64_t> read_{0};
};

} // namespace vkrender
