/*
 * Reads uncompressed .bmp files into a square pixel block with power-of-two sides, and can turn
 * one colour of it transparent. BitmapLoad checks the header in stages, infers the length of a
 * stored row from the file size and centres the picture in a block filled with 255. Its output
 * argument is written only at the end, so a refused file leaves the caller's image as it was. The
 * two methods then edit the pixels in place, and their order matters: the key is compared with the
 * bytes as they stand.
 */
#include "BitmapImage.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Largest texture side read; beyond it the file is refused rather than allocated.
constexpr int kLargestSide = 8192;

unsigned u16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
// Each byte is widened to unsigned 32 bits before its shift, so the top one can reach the sign bit
// without overflow: FF FF FF FF gives -1.
int32_t s32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

} // namespace

void BitmapImage::SwapRedBlue() {
    if (bytesPerPixel < 3) return;
    for (size_t i = 0; i + 2 < pixels.size(); i += size_t(bytesPerPixel))
        std::swap(pixels[i], pixels[i + 2]);
}

bool BitmapImage::KeyAlpha(uint32_t key) {
    if (bitsPerPixel < 24 || bytesPerPixel < 3) return false;
    const size_t n = pixels.size() / size_t(bytesPerPixel);
    if (bytesPerPixel < 4) {
        std::vector<uint8_t> wide(n * 4);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&wide[i * 4], &pixels[i * size_t(bytesPerPixel)], 3);
        pixels.swap(wide);
        // These fields must change together with the buffer: the code below steps by 4, and a
        // second call sees four bytes and skips the widening.
        bytesPerPixel = 4, unpackAlignment = 4, bitsPerPixel = 32;
    }
    // The lowest byte is red, so a key of 255 matches (255, 0, 0); bits 24 and up are ignored.
    const uint8_t r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &pixels[i * 4];
        p[3] = (p[0] == r && p[1] == g && p[2] == b) ? 0 : 255;
    }
    return true;
}

bool BitmapLoad(const char* path, BitmapImage& image) {
    if (!path || !*path) return false;
    File file{std::fopen(path, "rb")};
    if (!file.f) {
        std::printf("\nERROR: Bitmap (%s) file does not exist, or will not open.\n", path);
        return false;
    }
    std::printf("\n\tBitmapLoad: file open");
    uint8_t header[256] = {};
    if (std::fread(header, 1, 2, file.f) != 2 || header[0] != 'B' || header[1] != 'M') {
        std::printf("\nERROR: Bitmap (%s) file not valid bitmap\n", path);
        return false;
    }
    if (std::fread(header + 2, 1, 16, file.f) != 16) {
        std::printf("\nERROR: Bitmap (%s) file header too short.\n", path);
        return false;
    }
    std::printf("\nBitmap file (%s) is open.", path);
    // This is the offset of the pixel rows from the start of the file, so it also covers a
    // palette.
    const unsigned headerSize = u16(header + 10);
    std::printf("\n\t\tBitmapLoad: header size = %d", headerSize);
    // the information header must be there; a longer header (a palette) is skipped
    const size_t want = headerSize < sizeof header ? headerSize : sizeof header;
    std::rewind(file.f);
    if (headerSize < 34 || std::fread(header, 1, want, file.f) != want) {
        std::printf("\nERROR: Bitmap (%s) file header too short.\n", path);
        return false;
    }
    const int width = s32(header + 18), height = s32(header + 22);
    const int bits = int(u16(header + 28));
    const int compression = s32(header + 30);
    std::printf("\n\t\tBitmapLoad: image size = %dW X %dH X %d-bits", width, height, bits);
    const int bpp = bits / 8;
    if (bits < 24 || bits % 8 || compression != 0 || width <= 0 || height <= 0 ||
        width > kLargestSide || height > kLargestSide) {
        std::printf("\nERROR: Bitmap (%s) is not an uncompressed bitmap of 24 or more bits.\n",
                    path);
        return false;
    }
    // The size the file would have with unpadded rows. Ten by ten pixels at 24 bits after a
    // 54-byte header give 354; a real size of 374 is 20 more, two bytes per row, so line becomes
    // 32 instead of 30. A difference that fits neither test below only warns and keeps the rows
    // packed.
    const long expected = long(headerSize) + long(width) * height * bpp;
    std::fseek(file.f, 0, SEEK_END);
    const long real = std::ftell(file.f);
    long line = long(width) * bpp;
    if (real != expected) {
        std::printf("\nWARNING: Bitmap (%s) file size should be \t%ld", path, expected);
        std::printf("\nWARNING: Bitmap (%s) file size actually is\t %ld", path, real);
        std::printf("\nWARNING: a difference of %ld bytes.", expected - real);
        const long padded = (line + 3) / 4 * 4;
        if (real - expected == height)
            line += 1;
        else if (padded != line && real - expected == (padded - line) * height)
            line = padded; // scan lines padded to four bytes
    }
    // The smallest power of two that covers both sides: 300 x 200 gives 512, with offsets 106 and
    // 156.
    int side = 1;
    while (side < width || side < height) side *= 2;
    const int xOffset = (side - width) / 2, yOffset = (side - height) / 2;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(side) * size_t(side) * size_t(bpp), 255);
    } catch (const std::bad_alloc&) {
        std::printf("\nERROR: Bitmap load memory (%d bytes) allocation failure",
                    width * height * bpp);
        return false;
    }
    std::vector<uint8_t> row;
    row.resize(size_t(line));
    std::fseek(file.f, long(headerSize), SEEK_SET);
    for (int i = 0; i < height; ++i) {
        if (std::fread(row.data(), 1, row.size(), file.f) != row.size()) {
            std::printf("\nERROR: Bitmap file (%s) read (scanline:%d) failure", path, i);
            // A short read ends the loop but not the load: rows already copied stay, and the rest
            // keeps the fill of 255.
            break;
        }
        // Only the picture's own bytes are copied, which drops the row padding. Rows keep file
        // order, bottom row first, as OpenGL expects of a texture.
        std::memcpy(&pixels[(size_t(yOffset + i) * side + size_t(xOffset)) * size_t(bpp)],
                    row.data(), size_t(width) * size_t(bpp));
    }
    std::printf("\n\t\tBitmapLoad: loaded.");
    image.pixels.swap(pixels);
    image.textureWidth = image.textureHeight = side;
    image.bytesPerPixel = bpp;
    image.bitsPerPixel = bits;
    image.imageWidth = width, image.imageHeight = height;
    image.xOffset = xOffset, image.yOffset = yOffset;
    return true;
}
