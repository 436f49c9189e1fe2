// Bitmap files into texture blocks: sizes, offsets, padding, keying and refusals.
#include "BitmapImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A bitmap with BGR pixels: pure red at (0, 0) (the first row in the file), grey elsewhere;
// each scan line followed by pad bytes.
std::vector<uint8_t> Bitmap(int w, int h, int bits, int pad = 0) {
    const int bpp = bits / 8;
    std::vector<uint8_t> b(54 + size_t((w * bpp + pad) * h), 0x80);
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(w));
    put32(b, 22, uint32_t(h));
    b[26] = 1, b[27] = 0;
    b[28] = uint8_t(bits), b[29] = 0;
    put32(b, 30, 0);
    b[54] = 0, b[55] = 0, b[56] = 255;
    return b;
}

struct File {
    explicit File(const std::vector<uint8_t>& bytes) {
        char name[] = "/tmp/bmp-XXXXXX";
        ::close(mkstemp(name));
        path = name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~File() { std::remove(path.c_str()); }
    std::string path;
};

} // namespace

TEST(Bitmap, ImageCentredInAWhiteSquareAndKeyed) {
    File f(Bitmap(100, 60, 24));
    BitmapImage image;
    ASSERT_TRUE(BitmapLoad(f.path.c_str(), image));
    EXPECT_EQ(image.textureWidth, 128);
    EXPECT_EQ(image.textureHeight, 128);
    EXPECT_EQ(image.xOffset, 14);
    EXPECT_EQ(image.yOffset, 34);
    ASSERT_EQ(image.pixels.size(), 128u * 128 * 3);
    auto at = [&](int x, int y) {
        return &image.pixels[size_t((y * 128 + x) * image.bytesPerPixel)];
    };
    EXPECT_EQ(at(0, 0)[0], 255); // around the image: white
    EXPECT_EQ(at(14 + 99, 34 + 59)[1], 0x80);
    EXPECT_EQ(at(14 + 100, 34)[1], 255);
    image.SwapRedBlue();
    ASSERT_TRUE(image.KeyAlpha(255u + (255u << 24)));
    EXPECT_EQ(image.bytesPerPixel, 4);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(at(14, 34)[0], 255);
    EXPECT_EQ(at(14, 34)[3], 0); // pure red
    EXPECT_EQ(at(15, 34)[3], 255);
    EXPECT_EQ(at(0, 0)[3], 255);
}

// Lines one byte longer (the file exceeds its size by the height) and lines padded to four
// bytes are read with their extra bytes.
TEST(Bitmap, LongerScanLines) {
    const struct { int width, pad; } cases[] = {{5, 1}, {2, 2}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = Bitmap(c.width, 4, 24, c.pad);
        bytes[54 + size_t(c.width * 3 + c.pad)] = 0x11; // second line, first pixel
        File f(bytes);
        BitmapImage image;
        ASSERT_TRUE(BitmapLoad(f.path.c_str(), image)) << c.width;
        const int side = image.textureWidth;
        EXPECT_EQ(side, c.width > 4 ? 8 : 4);
        EXPECT_EQ(image.pixels[size_t(((image.yOffset + 1) * side + image.xOffset) * 3)], 0x11)
            << c.width;
    }
}

TEST(Bitmap, Refusals) {
    BitmapImage image;
    EXPECT_FALSE(BitmapLoad(nullptr, image));
    EXPECT_FALSE(BitmapLoad("/nonexistent/x.bmp", image));
    std::vector<uint8_t> ba = Bitmap(4, 4, 24);
    ba[1] = 'A';
    std::vector<uint8_t> shortHeader = {'B', 'M', 1, 2, 3};
    std::vector<uint8_t> eightBit = Bitmap(4, 4, 8);
    std::vector<uint8_t> compressed = Bitmap(4, 4, 24);
    compressed[30] = 1;
    std::vector<uint8_t> huge = Bitmap(4, 4, 24);
    put32(huge, 18, 0x7FFFFFFF);
    for (const std::vector<uint8_t>* bytes : {&ba, &shortHeader, &eightBit, &compressed, &huge}) {
        File f(*bytes);
        EXPECT_FALSE(BitmapLoad(f.path.c_str(), image));
    }
    EXPECT_TRUE(image.pixels.empty());
    BitmapImage gray;
    gray.bitsPerPixel = 16;
    EXPECT_FALSE(gray.KeyAlpha(0));
}

// A file cut short keeps what it has and leaves the rest white.
TEST(Bitmap, ShortPixelData) {
    std::vector<uint8_t> bytes = Bitmap(4, 4, 24);
    bytes.resize(54 + 12 + 5);
    File f(bytes);
    BitmapImage image;
    ASSERT_TRUE(BitmapLoad(f.path.c_str(), image));
    EXPECT_EQ(image.pixels[0], 0); // line 0, pixel 0: blue byte of pure red
    EXPECT_EQ(image.pixels[size_t(4 * 3)], 255);
}
