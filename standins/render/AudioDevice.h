// An audio device beside the files: it takes every rendered block and may give live input
// channels. Called on the thread that renders; nothing here may wait on the device.
#pragma once

namespace vkrender {

class Renderer;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // A device that renders in its own callback takes the renderer it is set on here, and lets
    // go of it on null, returning once no block of it is being rendered.
    virtual void Attach(Renderer* /*renderer*/) {}
    // One block of `frames` frames: mixes[h] is listener h's stereo interleaved mix, or null
    // while h is closed.
    virtual void Deliver(const float* const* mixes, int heads, int frames) = 0;
    // Live input channels 1..LiveInputs() come from the device.
    virtual int LiveInputs() const { return 0; }
    // The next `frames` frames of each live input: in[c] for channel c + 1 (silence where the
    // device has nothing yet). Called once per block, before Deliver.
    virtual void Capture(float* const* in, int channels, int frames) {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i) in[c][i] = 0;
    }
};

} // namespace vkrender
