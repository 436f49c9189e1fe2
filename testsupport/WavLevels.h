// Levels read back from a rendered stereo WAV file (the tests that include this link sndfile).
#pragma once

#include <cmath>
#include <sndfile.h>
#include <string>
#include <vector>

namespace vktest {

// Left-minus-right level in dB of each quarter second of a stereo WAV file.
inline std::vector<double> InterauralLevels(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> ild;
    if (!f || info.channels != 2) {
        if (f) sf_close(f);
        return ild;
    }
    const sf_count_t block = info.samplerate / 4;
    std::vector<float> buf(size_t(block) * 2);
    for (sf_count_t n; (n = sf_readf_float(f, buf.data(), block)) == block;) {
        double l = 1e-12, r = 1e-12;
        for (sf_count_t i = 0; i < n; ++i)
            l += buf[size_t(2 * i)] * buf[size_t(2 * i)],
                r += buf[size_t(2 * i + 1)] * buf[size_t(2 * i + 1)];
        ild.push_back(10 * std::log10(l / r));
    }
    sf_close(f);
    return ild;
}

} // namespace vktest
