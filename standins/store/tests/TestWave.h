// Writes a short sine wave file for the store tests.
#pragma once

#include <cmath>
#include <sndfile.h>
#include <string>
#include <vector>

// Returns false only when the file cannot be opened for writing.
inline bool WriteTestWave(const std::string& path, int rate, int frames, int channels,
                          const char* comment = nullptr) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    if (comment) sf_set_string(f, SF_STR_COMMENT, comment);
    std::vector<float> data(size_t(frames) * size_t(channels));
    // The phase advances per sample, not per frame, so the channels of a multichannel file differ.
    // In mono at 48000 Hz the tone is about 382 Hz, with a peak of 0.5.
    for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(0.05f * float(i));
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
    return true;
}
