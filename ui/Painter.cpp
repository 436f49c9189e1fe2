/*
 * Draws a closed polygon from the painter's own FillRect and Line, for painters that have no
 * polygon call.
 */
#include "Painter.h"

#include <algorithm>

namespace vkui {

void Painter::Polygon(const std::vector<Point>& points, Rgb color, bool fill) {
    const size_t n = points.size();
    if (n == 0) return;
    if (fill && n >= 3) {
        // Rows through the pixel centres; the spans between pairs of edge crossings are filled.
        int top = points[0].y, bottom = points[0].y;
        for (const Point& p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        std::vector<double> xs;
        for (int y = top; y <= bottom; ++y) {
            const double cy = y + 0.5;
            xs.clear();
            for (size_t i = 0; i < n; ++i) {
                const Point& a = points[i];
                const Point& b = points[(i + 1) % n];
                // An edge counts when its ends lie on different sides of cy; a horizontal one
                // never does, so the division below cannot be by zero.
                if ((a.y <= cy) == (b.y <= cy)) continue;
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                // Rounded crossings bound pixels x0 to x1 - 1: from 2.0 and 5.0, pixels 2, 3 and 4
                // are filled.
                const int x0 = int(xs[i] + 0.5), x1 = int(xs[i + 1] + 0.5);
                if (x1 > x0) FillRect(x0, y, x1 - x0, 1, color);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        Line(a.x, a.y, b.x, b.y, color);
    }
}

} // namespace vkui
