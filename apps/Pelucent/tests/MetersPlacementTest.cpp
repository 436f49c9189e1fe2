// The meters window's place beside the main window on a 1280 x 1024 screen.
#include "MetersPlacement.h"

#include <gtest/gtest.h>

using pelucent::PlaceMeters;
using pelucent::ScreenBox;

TEST(MetersPlacement, RowsFitTheScreenAndTheWindowsStandSideBySide) {
    const ScreenBox screen{0, 0, 1280, 1024}, base{0, 0, 300, 100};
    struct Case {
        const char* what;
        ScreenBox main;
        int sinks;
        int extra, metersX, metersY, mainX, mainW;
    } cases[] = {
        {"two sinks: no extra rows", {10, 20, 600, 400}, 2, 0, 610, 20, 10, 600},
        {"one sink", {10, 20, 600, 400}, 1, 0, 610, 20, 10, 600},
        {"six sinks with room", {10, 20, 600, 400}, 6, 4, 610, 20, 10, 600},
        // 1024 - 20 - 100 leaves 904 pixels: 45 rows of 20
        {"64 sinks: as many as fit", {10, 20, 600, 400}, 64, 45, 610, 20, 10, 600},
        // low on the screen: rows fit below its top, the window stays at its top
        {"main window low", {10, 900, 600, 100}, 64, 1, 610, 900, 10, 600},
        // below the screen's bottom: no rows, and the window raised onto the screen
        {"main window below the screen", {10, 1000, 600, 100}, 64, 0, 610, 924, 10, 600},
        {"too wide: main moved left", {900, 20, 600, 400}, 2, 0, 980, 20, 380, 600},
        {"wider than the screen: main narrowed", {100, 20, 1100, 400}, 2, 0, 980, 20, 0, 980},
    };
    for (const Case& c : cases) {
        const auto p = PlaceMeters(c.main, screen, c.sinks, 20, base);
        EXPECT_EQ(p.extraRows, c.extra) << c.what;
        EXPECT_EQ(p.meters.x, c.metersX) << c.what;
        EXPECT_EQ(p.meters.y, c.metersY) << c.what;
        EXPECT_EQ(p.meters.h, 100 + 20 * c.extra) << c.what;
        EXPECT_LE(p.meters.Bottom(), screen.Bottom()) << c.what;
        EXPECT_EQ(p.mainBox.x, c.mainX) << c.what;
        EXPECT_EQ(p.mainBox.w, c.mainW) << c.what;
        EXPECT_EQ(p.narrowed, c.mainW != c.main.w) << c.what;
        EXPECT_EQ(p.mainBox.y, c.main.y) << c.what;
    }
}
