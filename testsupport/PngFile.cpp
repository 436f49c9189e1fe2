// A PNG file of an RGB frame, written with stored (uncompressed) deflate blocks: enough for a
// screenshot without an image library.
#include "PngFile.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns the CRC register without its final inversion; chunk applies that with an XOR.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The parenthesis 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so
        // it switches the polynomial on or off.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    // The CRC covers type and data but not the length, so its start is noted after the length is
    // written.
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[at], out.size() - at) ^ 0xFFFFFFFFu);
}

} // namespace

namespace vktest {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    for (int y = height - 1; y >= 0; --y) {
        raw.push_back(0); // no filter
        const uint8_t* row = &rgb[size_t(y) * size_t(width) * 3];
        raw.insert(raw.end(), row, row + size_t(width) * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 runs over the filter bytes too, and b must add the a already updated for this byte.
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    for (size_t at = 0; at < raw.size();) {
        // A stored block's length has 16 bits: 70000 raw bytes become blocks of 65535 and 4465,
        // and only the second carries the final flag 1.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    }
    // Big-endian, unlike the block lengths above.
    put32(z, (b << 16) | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    // 8 bits a sample, colour type 2 (RGB), no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(f);
}

} // namespace vktest
