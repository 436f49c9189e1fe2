/*
 * Works on plain boxes only: it fixes the row count first, since the window's height and top
 * depend on it, then moves or narrows the main window, whose right edge gives the meters' x.
 */
#include "MetersPlacement.h"

#include <algorithm>

namespace pelucent {

MetersPlacement PlaceMeters(const ScreenBox& main, const ScreenBox& screen, int sinks, int pitch,
                            const ScreenBox& base) {
    MetersPlacement p;
    const int wanted = std::max(0, sinks - 2);
    if (pitch > 0) {
        const int room = screen.Bottom() - std::max(main.y, screen.y) - base.h;
        p.extraRows = std::clamp(room / pitch, 0, wanted);
    }
    p.mainBox = main;
    p.meters.w = base.w;
    p.meters.h = base.h + p.extraRows * pitch;
    p.meters.y = main.y;
    if (p.meters.Bottom() > screen.Bottom())
        p.meters.y = std::max(screen.y, screen.Bottom() - p.meters.h);
    // On a 1920 wide screen, a main window at 1000, 800 wide, and 300 wide meters exceed by 180:
    // main moves to 820, the meters stand at 1620.
    const int excess = main.Right() + base.w - screen.Right();
    if (excess > 0) {
        p.mainBox.x = std::max(screen.x, main.x - excess);
        // Still too wide with the main window at the left edge: it gives up the rest.
        const int over = p.mainBox.Right() + base.w - screen.Right();
        if (over > 0) {
            p.mainBox.w = std::max(1, p.mainBox.w - over);
            p.narrowed = true;
        }
    }
    p.meters.x = p.mainBox.Right();
    return p;
}

} // namespace pelucent
