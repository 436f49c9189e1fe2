// What a custom control paints with; the backends draw it on a toolkit's canvas or record it.
#pragma once

#include <cstdint>
#include <string>

namespace vkui {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

class Painter {
public:
    virtual ~Painter() = default;
    virtual void FillRect(int x, int y, int w, int h, Rgb color) = 0;
    virtual void Line(int x0, int y0, int x1, int y1, Rgb color) = 0;
    virtual void Ellipse(int x, int y, int w, int h, Rgb color, bool fill) = 0;
    virtual void Text(int x, int y, const std::string& text, Rgb color) = 0;
};

} // namespace vkui
