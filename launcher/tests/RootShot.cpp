// vkrootshot OUT.png X Y WIDTH HEIGHT: a picture of that part of the X screen, with every window
// on it as shown, for tests that show several programs' windows together.
#include "PngFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies a rectangle of the root window into an RGB buffer and writes it as a PNG. The arguments
// are fitted to the screen first, then each pixel is split by the image's own colour masks. The
// exit code is 2 for a wrong argument count, 1 for a failure and 0 once the picture is written.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
    void operator()(XImage* i) const { XDestroyImage(i); }
};

// The 8-bit value of a channel given by its mask.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no set bit, so the loop below would never find one.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    // Scales to the full range: mask 0xF800 gives shift 11 and top 31, so a field of 16 becomes 16
    // * 255 / 31 = 131.
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: vkrootshot OUT.png X Y WIDTH HEIGHT\n");
        return 2;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "vkrootshot: no display\n");
        return 1;
    }
    Display* d = display.get();
    const int screenW = DisplayWidth(d, DefaultScreen(d)),
              screenH = DisplayHeight(d, DefaultScreen(d));
    const int x = std::clamp(std::atoi(argv[2]), 0, screenW - 1);
    const int y = std::clamp(std::atoi(argv[3]), 0, screenH - 1);
    // Needs the clamped x: on a 1920-wide screen, x 1900 and width 100 give 20. XGetImage fails
    // for a rectangle reaching past the screen.
    const int w = std::clamp(std::atoi(argv[4]), 1, screenW - x);
    const int h = std::clamp(std::atoi(argv[5]), 1, screenH - y);
    XSync(d, False);
    std::unique_ptr<XImage, ImageDestroyer> image(
        XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap));
    if (!image) {
        std::fprintf(stderr, "vkrootshot: the screen could not be read\n");
        return 1;
    }
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(image.get(), col, row);
            // Rows are stored bottom first: with h = 3, screen row 0 goes to buffer row 2.
            uint8_t* out = &rgb[(size_t(h - 1 - row) * size_t(w) + size_t(col)) * 3];
            out[0] = channel(p, image->red_mask);
            out[1] = channel(p, image->green_mask);
            out[2] = channel(p, image->blue_mask);
        }
    return vktest::WritePng(argv[1], w, h, rgb) ? 0 : 1;
}
