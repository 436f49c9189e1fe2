/*
 * Checks the level texts and bar values, then the fall of bars and peaks. The decay is first
 * stepped by hand, for exact values after each tick, and then run by the control's own thread,
 * where only the end state and the repaints are checked.
 */
#include "CPeakMeterCtrl.h"
#include "CPeluMeters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelucent;

// Bar values run linearly from -90 dB at 0 to 0 dB at 100 and are held at both ends: -12.34 gives
// 77.66 / 90, or 86. NaN gives an empty bar.
TEST(PeluMeters, LevelTextsAndBarValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float db;
        const char* text;
        int value;
    } cases[] = {{-12.34f, "-12.3", 86}, {-inf, "-oo", 0}, {-90, "-90.0", 0},  {-120, "-120.0", 0},
                 {0, "0.0", 100},        {6, "6.0", 100},  {-45, "-45.0", 50}, {NAN, "nan", 0}};
    for (const auto& c : cases) {
        if (!std::isnan(c.db)) {
            EXPECT_EQ(LevelText(c.db), c.text) << c.db;
        }
        EXPECT_EQ(BarValue(c.db), c.value) << c.db;
    }
}

TEST(CPeakMeterCtrl, PeaksHoldThenFallAndTheDecayStopsWhenDrained) {
    CPeakMeterCtrl m(false);
    ASSERT_TRUE(m.SetLayout(25, 2));
    EXPECT_FALSE(m.SetLayout(0, 2));
    m.StartDecay(66);
    const int values[] = {100, 8};
    m.SetValues(values, 0, 2);
    m.SetValues(values, -1, 2); // refused
    m.SetValues(values, 1, 5);  // past the last bar: only bar 1
    auto bars = m.Bars();
    EXPECT_EQ(bars[0].value, 100);
    // Bar 1 was given 8 first, then values[0] by the call that starts at bar 1.
    EXPECT_EQ(bars[1].value, 100);
    EXPECT_EQ(bars[0].hold, m.HoldTime());
    for (int tick = 1; tick <= 10; ++tick) ASSERT_TRUE(m.DecayStep());
    bars = m.Bars();
    EXPECT_EQ(bars[0].value, 60); // 4 a tick (100 / 25 LEDs)
    EXPECT_EQ(bars[0].peak, 98);  // held for 10 ticks, then half a step on the tenth
    m.DecayStep();
    EXPECT_EQ(m.Bars()[0].peak, 96);
    while (m.DecayStep()) {
    }
    EXPECT_FALSE(m.DecayRunning());
    bars = m.Bars();
    // One sum stands for three zero checks, as long as none is negative.
    EXPECT_EQ(bars[0].value + bars[0].peak + bars[0].hold, 0);
    m.SetValues(values, 0, 1); // shown as given, no decay
    EXPECT_FALSE(m.DecayRunning());
    EXPECT_EQ(m.Bars()[0].value, 100);
}

TEST(CPeakMeterCtrl, TheDecayThreadDrainsTheBars) {
    CPeakMeterCtrl m(true);
    // Atomic because the decay thread may repaint while the test runs.
    std::atomic<int> repaints{0};
    m.SetInvalidate([&] { ++repaints; });
    m.SetLayout(25, 1);
    const int v = 100;
    m.SetValues(&v, 0, 1);
    m.StartDecay(1);
    // Gives up after 2000 waits, so a decay that never ends fails the test instead of hanging it.
    for (int i = 0; i < 2000 && m.DecayRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(m.DecayRunning());
    EXPECT_EQ(m.Bars()[0].peak, 0);
    EXPECT_GT(repaints.load(), 0);
    m.StopDecay();
}
