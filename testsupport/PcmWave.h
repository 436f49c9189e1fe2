// Writes a 16-bit PCM wave file for tests: the header by hand, each sample from `sample(i)` for
// i over frames * channels (interleaved).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace vktest {

template <class Sample>
void WritePcmWave(const std::filesystem::path& path, uint32_t rate, uint32_t channels,
                  uint32_t frames, Sample sample) {
    std::filesystem::create_directories(path.parent_path());
    const uint32_t bytes = frames * 2 * channels;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16), u16(1), u16(uint16_t(channels)), u32(rate), u32(rate * 2 * channels),
        u16(uint16_t(2 * channels)), u16(16);
    out << "data";
    u32(bytes);
    for (uint32_t i = 0; i < frames * channels; ++i) u16(uint16_t(sample(i)));
}

} // namespace vktest
