// Where the meters window stands: right of the main window, as many extra sink rows as the
// screen holds below the main window's top, and the main window moved left when the two do not
// fit side by side.
#pragma once

namespace pelucent {

struct ScreenBox {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
};

struct MetersPlacement {
    int extraRows = 0;
    ScreenBox meters;  // the meters window with its extra rows
    ScreenBox mainBox; // the main window, moved (and narrowed) when needed
    bool narrowed = false;
};

// main: the main window; screen: the maximised screen area; sinks: the sink count; pitch: the
// pixels of one row; base: the meters window's size without extra rows.
MetersPlacement PlaceMeters(const ScreenBox& main, const ScreenBox& screen, int sinks, int pitch,
                            const ScreenBox& base);

} // namespace pelucent
