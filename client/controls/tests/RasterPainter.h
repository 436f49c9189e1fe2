// A painter onto a grid of pixels, so that tests can look at what a control drew.
#pragma once

#include "Painter.h"

#include <vector>

// Pixels that were not drawn keep the background, by default a colour other than black, so a test
// can tell them from black ones.
class RasterPainter : public vkui::Painter {
public:
    RasterPainter(int width, int height, vkui::Rgb background = {1, 2, 3})
        : width_(width), height_(height), pixels_(size_t(width * height), background) {}

    // Covers x to x + w - 1 and y to y + h - 1; a width or height of zero draws nothing.
    void FillRect(int x, int y, int w, int h, vkui::Rgb color) override {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, color);
    }
    void Line(int x0, int y0, int x1, int y1, vkui::Rgb color) override {
        // Horizontal and vertical lines, without their last point.
        for (int i = x0, j = y0; i != x1 || j != y1;
             i += (x1 > i) - (x1 < i), j += (y1 > j) - (y1 < j))
            set(i, j, color);
    }
    void Ellipse(int, int, int, int, vkui::Rgb, bool) override {}
    void Text(int, int, const std::string& text, vkui::Rgb) override { texts.push_back(text); }

    // The index is not checked here, unlike in set, so x and y must lie inside the grid.
    vkui::Rgb At(int x, int y) const { return pixels_[size_t(y * width_ + x)]; }
    bool Is(int x, int y, vkui::Rgb c) const {
        const vkui::Rgb p = At(x, y);
        return p.r == c.r && p.g == c.g && p.b == c.b;
    }
    std::vector<std::string> texts;

private:
    // Drawing beyond the edges is dropped, so controls may paint past their area.
    void set(int x, int y, vkui::Rgb c) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y * width_ + x)] = c;
    }
    int width_, height_;
    std::vector<vkui::Rgb> pixels_;
};
