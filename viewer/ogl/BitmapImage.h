// A ".bmp" file read into a square power-of-two texture block, and its alpha keying.
#pragma once

#include <cstdint>
#include <vector>

struct BitmapImage {
    int textureWidth = 0, textureHeight = 0;
    int bytesPerPixel = 0, bitsPerPixel = 0;
    int unpackAlignment = 1;
    std::vector<uint8_t> pixels;
    int imageWidth = 0, imageHeight = 0;
    int xOffset = 0, yOffset = 0;

    // Swaps the first and third byte of every pixel.
    void SwapRedBlue();
    // Gives every pixel a fourth byte: 0 where its colour is the key's (R + 256 G + 65536 B),
    // else 255; widens 24-bit pixels. False below 24 bits per pixel.
    bool KeyAlpha(uint32_t key);
};

// Reads an uncompressed bitmap of 24 or more bits per pixel; false, with a message, otherwise.
bool BitmapLoad(const char* path, BitmapImage& image);
