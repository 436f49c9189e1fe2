// What a custom control paints with; the backends draw it on a toolkit's canvas or record it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkui {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Point {
    int x = 0, y = 0;
};

class Painter {
public:
    virtual ~Painter() = default;
    virtual void FillRect(int x, int y, int w, int h, Rgb color) = 0;
    virtual void Line(int x0, int y0, int x1, int y1, Rgb color) = 0;
    virtual void Ellipse(int x, int y, int w, int h, Rgb color, bool fill) = 0;
    virtual void Text(int x, int y, const std::string& text, Rgb color) = 0;
    // A closed outline through the points, filled (even-odd) or only drawn. This one is made of
    // lines and one-pixel rows; a toolkit's painter draws it with its own call.
    virtual void Polygon(const std::vector<Point>& points, Rgb color, bool fill);
};

} // namespace vkui
