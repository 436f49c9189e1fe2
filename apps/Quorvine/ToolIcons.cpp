/*
 * Draws the toolbar pictures in code instead of loading them. Each picture is a small rule that
 * names a colour for a pixel or returns null for see-through, and paint runs that rule over a 16 x
 * 16 grid. The rules are put together from the box, edge, triangle and distance helpers, and where
 * shapes overlap the test that comes first wins.
 */
#include "ToolIcons.h"

#include <cmath>
#include <functional>

namespace quorvine {

namespace {

struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb kInk{40, 40, 40}, kPaper{250, 250, 240}, kBlue{40, 90, 200}, kGreen{40, 150, 70},
    kRed{200, 60, 40}, kYellow{230, 190, 60};

// A 16 x 16 picture painted by a rule: the colour at each pixel, or none (magenta, see-through).
vkui::Picture paint(const std::function<const Rgb*(int x, int y)>& at) {
    vkui::Picture p{16, 16, std::vector<unsigned char>(16 * 16 * 3)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgb* c = at(x, y);
            // Rows run from the top, with three bytes a pixel: pixel (2, 1) starts at byte 54.
            unsigned char* px = &p.rgb[size_t((y * 16 + x) * 3)];
            px[0] = c ? c->r : 255;
            px[1] = c ? c->g : 0;
            px[2] = c ? c->b : 255;
        }
    return p;
}

bool box(int x, int y, int x0, int y0, int x1, int y1) {
    // Both corners are included, so 3..12 covers ten pixels.
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}
bool edge(int x, int y, int x0, int y0, int x1, int y1) {
    return box(x, y, x0, y0, x1, y1) && (x == x0 || x == x1 || y == y0 || y == y1);
}
// A triangle pointing right with its tip at (tip, 8).
bool right(int x, int y, int left, int tip) {
    // The half height shrinks from 6 rows at the left side to 0 at the tip: with left 3 and tip 13
    // it is 3 at x = 8. The max avoids dividing by zero when left equals tip.
    return x >= left && x <= tip && std::abs(y - 8) <= (tip - x) * 6 / std::max(1, tip - left);
}
double dist(int x, int y, double cx, double cy) {
    // Measured from the pixel's middle, so a centre of (8, 8) lies exactly in the middle of the
    // picture.
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
}

} // namespace

std::vector<vkui::Picture> ToolIcons() {
    return {
        paint([](int x, int y) -> const Rgb* {
            // The edge is tested before the box, since the box also contains its own edge.
            return edge(x, y, 3, 1, 12, 14) ? &kInk : box(x, y, 3, 1, 12, 14) ? &kPaper : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            return edge(x, y, 1, 4, 14, 13) ? &kInk : box(x, y, 1, 4, 14, 13) ? &kYellow : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            if (box(x, y, 4, 2, 11, 6)) return &kPaper;
            return edge(x, y, 1, 1, 14, 14) ? &kInk : box(x, y, 1, 1, 14, 14) ? &kBlue : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            // Passing 15 - x mirrors the triangles to point left; their tips land at x = 8 and x =
            // 1.
            return right(15 - x, y, 1, 7) || right(15 - x, y, 8, 14) ? &kBlue : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* { return right(x, y, 3, 13) ? &kGreen : nullptr; }),
        paint([](int x, int y) -> const Rgb* {
            return box(x, y, 3, 2, 6, 13) || box(x, y, 9, 2, 12, 13) ? &kBlue : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* { return box(x, y, 3, 3, 12, 12) ? &kRed : nullptr; }),
        paint([](int x, int y) -> const Rgb* {
            const double d = dist(x, y, 8, 8);
            return d < 2.5 ? &kBlue : d > 5 && d < 6.5 ? &kInk : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            // The centre lies near the left border, so the three rings show only as arcs opening
            // to the right.
            const double d = dist(x, y, 1, 8);
            return (d > 4 && d < 5.5) || (d > 8.5 && d < 10) || (d > 13 && d < 14.5) ? &kBlue
                                                                                     : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            const double d = dist(x, y, 8, 8);
            // The hands are tested before the face, which would otherwise cover them.
            if (d < 7 && ((x == 8 && y >= 3 && y <= 8) || (y == 8 && x >= 8 && x <= 12)))
                return &kInk;
            return d < 6.5 ? &kPaper : d < 7.5 ? &kInk : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            const double d = dist(x, y, 8, 8);
            return d < 1.5 ? &kInk : d < 7 ? &kYellow : d < 7.8 ? &kInk : nullptr;
        }),
        paint([](int x, int y) -> const Rgb* {
            const double d = dist(x, y, 8, 8);
            // The ring is left open at the top right, where the arrowhead goes. Passing y + 5
            // lifts the triangle's middle from row 8 to row 3, and y < 6 cuts off its lower part.
            return d > 4.5 && d < 6.5 && !(x > 9 && y < 6) ? &kGreen
                   : right(x, y + 5, 10, 14) && y < 6      ? &kGreen
                                                           : nullptr;
        }),
    };
}

} // namespace quorvine
