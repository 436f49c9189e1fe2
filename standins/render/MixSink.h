// Where the render thread hands every rendered block besides the files: an audio device.
#pragma once

namespace vkrender {

class MixSink {
public:
    virtual ~MixSink() = default;
    // One block of `frames` frames: mixes[h] is listener h's stereo interleaved mix, or null
    // while h is closed. Called on the render thread; must not wait on the device.
    virtual void Deliver(const float* const* mixes, int heads, int frames) = 0;
};

} // namespace vkrender
