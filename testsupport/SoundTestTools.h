// What the sound tests share: a folder of their own, and the level of a rendered channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vktest {

// A fresh folder under /tmp, removed with what it holds at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char templ[] = "/tmp/vktest-XXXXXX";
        if (::mkdtemp(templ)) path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// The RMS level in dB of one channel of interleaved sound (samples, channels, frames()) over
// the frames [from, to).
template <class Sound>
double RmsDb(const Sound& d, int channel, size_t from = 0, size_t to = SIZE_MAX) {
    double sum = 0;
    to = std::min(to, d.frames());
    for (size_t f = from; f < to; ++f) {
        double v = d.samples[f * size_t(d.channels) + size_t(channel)];
        sum += v * v;
    }
    return 10 * std::log10(sum / double(std::max<size_t>(1, to > from ? to - from : 0)) + 1e-30);
}

} // namespace vktest
