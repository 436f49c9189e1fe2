// A painter that draws nothing, for controls that learn their size from a paint.
#pragma once

#include "Painter.h"

struct NullPainter : vkui::Painter {
    void FillRect(int, int, int, int, vkui::Rgb) override {}
    void Line(int, int, int, int, vkui::Rgb) override {}
    void Ellipse(int, int, int, int, vkui::Rgb, bool) override {}
    void Text(int, int, const std::string&, vkui::Rgb) override {}
};
