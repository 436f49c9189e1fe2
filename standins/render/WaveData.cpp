/*
 * Turns one channel of a sound file, or the average of all its channels, into mono samples at the
 * render rate. Load reads the file and checks its rate and channel before it resamples, and it
 * stores both rates in the wave. The position conversions work from those stored rates.
 */
#include "WaveData.h"

#include "Resampler.h"
#include "SoundFile.h"

#include <cmath>

namespace vkrender {

int64_t WaveData::ToFileFrames(int64_t renderFrames) const {
    // Without a render rate the position passes through unchanged, which avoids dividing by zero.
    if (renderRate <= 0) return renderFrames;
    // Rounds to the nearest frame: 48000 frames at 48 kHz are 44100 of a 44.1 kHz file.
    return int64_t(std::llround(double(renderFrames) * fileRate / renderRate));
}

int64_t WaveData::ToRenderFrames(int64_t fileFrames) const {
    if (fileRate <= 0) return fileFrames;
    return int64_t(std::llround(double(fileFrames) * renderRate / fileRate));
}

std::shared_ptr<const WaveData> WaveData::Load(const std::string& path, int channel,
                                               double renderRate, std::string* error) {
    SoundData sound;
    if (!ReadSoundFile(path, &sound, error)) return nullptr;
    if (!FileRateSupported(sound.sampleRate)) {
        if (error) *error = "unsupported sample rate " + std::to_string(sound.sampleRate);
        return nullptr;
    }
    if (channel < -1 || channel >= sound.channels) {
        if (error) *error = "no channel " + std::to_string(channel);
        return nullptr;
    }
    auto wave = std::make_shared<WaveData>();
    wave->path = path;
    wave->channel = channel;
    wave->fileRate = sound.sampleRate;
    wave->fileChannels = sound.channels;
    wave->fileFrames = int64_t(sound.frames());
    wave->renderRate = renderRate;
    std::vector<float> mono(sound.frames());
    const size_t ch = size_t(sound.channels);
    for (size_t f = 0; f < mono.size(); ++f) {
        if (channel >= 0) {
            mono[f] = sound.samples[f * ch + size_t(channel)];
        } else {
            // Averaging keeps the mix within its channels' range: 0.5 and 0.3 give 0.4.
            float sum = 0;
            for (size_t c = 0; c < ch; ++c) sum += sound.samples[f * ch + c];
            mono[f] = sum / float(ch);
        }
    }
    wave->samples = Resample(mono, sound.sampleRate, renderRate);
    return wave;
}

} // namespace vkrender
