#include "Icons.h"

#include <algorithm>
#include <cmath>

namespace zorla {

namespace {

struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb kInk{40, 40, 40}, kPaper{250, 250, 240}, kBlue{40, 90, 200}, kRed{200, 60, 40},
    kGreen{40, 150, 70}, kYellow{230, 190, 60}, kGrey{130, 130, 130};

// Drawing on a grid of 16 units whatever the picture's size; magenta where nothing is drawn.
class Canvas {
public:
    explicit Canvas(int size) : size_(size) {
        p_.width = p_.height = size;
        p_.rgb.resize(size_t(size * size * 3));
        for (size_t i = 0; i < p_.rgb.size(); i += 3) {
            p_.rgb[i] = 255;
            p_.rgb[i + 1] = 0;
            p_.rgb[i + 2] = 255;
        }
    }
    // A filled box from (x0, y0) to (x1, y1) in units, with an outline of ink when framed.
    void Box(double x0, double y0, double x1, double y1, Rgb fill, bool framed = true) {
        const int a = px(x0), b = px(y0), c = std::max(a, px(x1) - 1), d = std::max(b, px(y1) - 1);
        for (int y = b; y <= d; ++y)
            for (int x = a; x <= c; ++x)
                set(x, y, framed && (x == a || x == c || y == b || y == d) ? kInk : fill);
    }
    void Disc(double cx, double cy, double r, Rgb fill) {
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                const double dx = (x + 0.5) / scale() - cx, dy = (y + 0.5) / scale() - cy;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d <= r) set(x, y, d > r - 1.2 / scale() ? kInk : fill);
            }
    }
    // A curve y = f(x) across x0..x1 in units.
    template <class F> void Curve(double x0, double x1, F f, Rgb ink) {
        for (int x = px(x0); x < px(x1); ++x) {
            const int y = px(f((x + 0.5) / scale()));
            set(x, y, ink);
            if (size_ > 16) set(x, y + 1, ink);
        }
    }
    vkui::Picture Take() { return std::move(p_); }

private:
    double scale() const { return size_ / 16.0; }
    int px(double units) const { return int(std::lround(units * scale())); }
    void set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= size_ || y >= size_) return;
        unsigned char* at = &p_.rgb[size_t((y * size_ + x) * 3)];
        at[0] = c.r;
        at[1] = c.g;
        at[2] = c.b;
    }
    int size_;
    vkui::Picture p_;
};

vkui::Picture wave(int size) {
    Canvas c(size);
    c.Box(2, 1, 14, 15, kPaper);
    c.Curve(
        3, 13, [](double x) { return 8 - 3.5 * std::sin((x - 3) * 0.9); }, kBlue);
    return c.Take();
}

vkui::Picture headMap(int size) {
    Canvas c(size);
    c.Disc(8, 8, 6.5, kYellow);
    c.Box(1, 6.5, 3, 10, kRed);
    c.Box(13, 6.5, 15, 10, kRed);
    return c.Take();
}

vkui::Picture channel(int size) {
    Canvas c(size);
    c.Disc(8, 5.5, 4, kGreen);
    c.Box(7, 9, 9, 13, kGrey);
    c.Box(4, 13, 12, 15, kGrey);
    return c.Take();
}

vkui::Picture filter(int size) {
    Canvas c(size);
    for (int i = 0; i < 5; ++i) c.Box(2 + i, 2 + 2 * i, 14 - i, 4 + 2 * i, kBlue, i == 0);
    c.Box(7, 12, 9, 15, kBlue);
    return c.Take();
}

vkui::Picture system(int size) {
    Canvas c(size);
    c.Box(1, 2, 15, 12, kGrey);
    c.Box(2.5, 3.5, 13.5, 10.5, kBlue, false);
    c.Box(5, 12, 11, 14.5, kGrey);
    return c.Take();
}

vkui::Picture folder(bool open) {
    Canvas c(16);
    c.Box(1, 3, 7, 5, kYellow);
    c.Box(1, 4, 15, 13, kYellow);
    if (open) c.Box(3, 7, 15, 13, kPaper);
    return c.Take();
}

} // namespace

std::vector<vkui::Picture> ListIcons(int size) {
    return {wave(size), headMap(size), channel(size), filter(size), system(size)};
}

std::vector<vkui::Picture> ToolIcons() {
    std::vector<vkui::Picture> out;
    auto add = [&out](auto draw) {
        Canvas c(16);
        draw(c);
        out.push_back(c.Take());
    };
    add([](Canvas& c) {
        c.Box(1, 1, 10, 11, kPaper);
        c.Box(6, 5, 15, 15, kPaper);
    });
    add([](Canvas& c) {
        for (int i = 0; i < 6; ++i) c.Box(4 + 1.5 * i, 2 + i, 5.5 + 1.5 * i, 14 - i, kGreen, false);
    });
    add([](Canvas& c) { c.Box(3, 3, 13, 13, kRed); });
    add([](Canvas& c) { c.Box(2, 2, 14, 14, kBlue); });
    add([](Canvas& c) {
        for (int y : {2, 9})
            for (int x : {2, 9}) c.Box(x, y, x + 5, y + 5, kBlue);
    });
    add([](Canvas& c) {
        for (int y : {2, 7, 12}) {
            c.Box(1, y, 4, y + 3, kBlue);
            c.Box(5, y + 1, 15, y + 2, kInk, false);
        }
    });
    add([](Canvas& c) {
        c.Box(1, 1, 15, 15, kPaper);
        for (int y : {5, 9, 13}) c.Box(2, y, 14, y + 1, kGrey, false);
        c.Box(7, 2, 8, 14, kGrey, false);
    });
    add([](Canvas& c) {
        c.Disc(8, 8, 7, kBlue);
        c.Box(7, 3, 9, 5, kPaper, false);
        c.Box(7, 6.5, 9, 13, kPaper, false);
    });
    return out;
}

std::vector<vkui::Picture> TreeIcons() {
    Canvas root(16);
    root.Box(2, 1, 14, 15, kGrey);
    root.Box(4, 3, 12, 7, kPaper);
    root.Box(4, 9, 12, 13, kPaper);
    return {root.Take(), folder(false), folder(true), Canvas(16).Take()};
}

} // namespace zorla
