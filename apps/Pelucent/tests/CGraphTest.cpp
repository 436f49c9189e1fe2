/*
 * Drives the head map graph through mouse events, timer ticks and painting, and checks the angles,
 * the cursor motion and the labels that result. The Map fixture fixes the size and gives the graph
 * a clock that moves only when a test sets it, so the momentum test does not depend on real time.
 * Ticks are direct OnTimer calls, which makes each step of a glide checkable. The label test uses
 * its own graph sizes and a painter that records text.
 */
#include "CGraph.h"
#include "Painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using pelucent::CGraph;

namespace {

// A 400 x 200 map: plot from x 20 to 380, y 17 to 183.
struct Map {
    // Declared before the graph so that it exists when the graph is built. The lambda reads it
    // through this at each call, so a copied Map would still read the first one's clock.
    double now = 0;
    CGraph g{[this] { return now; }};
    Map() { g.SetSize(400, 200); }
    // Mouse events take whole pixels, so a click may land up to half a pixel from the angle asked
    // for. One pixel is 1 degree of azimuth and 180 / 166, about 1.08, degrees of elevation.
    void Click(float az, float el) {
        g.OnLButtonDown(int(std::lround(g.X(az))), int(std::lround(g.Y(el))));
        g.OnLButtonUp(int(std::lround(g.X(az))), int(std::lround(g.Y(el))));
    }
};

} // namespace

// Azimuth falls from left to right and elevation from top to bottom. For the last case, x 110 is
// 90 pixels from the left edge, so 180 - 90 = 90, and y 58.5 is a quarter of the 166 pixels down,
// so 90 - 45 = 45.
TEST(CGraph, PixelsMapToDegreesAndBack) {
    Map m;
    const struct {
        double x, y, az, el;
    } cases[] = {{20, 17, 180, 90}, {380, 183, -180, -90}, {200, 100, 0, 0}, {110, 58.5, 90, 45}};
    for (const auto& c : cases) {
        EXPECT_NEAR(m.g.Azimuth(c.x), c.az, 1e-9) << c.x;
        EXPECT_NEAR(m.g.Elevation(c.y), c.el, 1e-9) << c.y;
        EXPECT_NEAR(m.g.X(c.az), c.x, 1e-9) << c.az;
        EXPECT_NEAR(m.g.Y(c.el), c.y, 1e-9) << c.el;
    }
}

// Expects a default grid with azimuths 30 degrees apart and elevations from 54 down to -36 in
// steps of 18. Azimuth 44 goes to 30, which is 14 away against 16 for 60; elevation 10 goes to 18,
// 8 away against 10 for 0. Elevations beyond the grid take its outermost row.
TEST(CGraph, SnapByMode) {
    const struct {
        int mode;
        float az, el, snappedAz, snappedEl;
    } cases[] = {
        {CGraph::SnapOff, 170, 80, 170, 80},
        {CGraph::SnapPoints, 170, 80, 180, 54}, // the grid holds -180: +180 is a point too
        {CGraph::SnapPoints, -172, -80, -180, -36},
        {CGraph::SnapPoints, 44, 10, 30, 18},
        {CGraph::SnapLines, -92, 40, -90, 40}, // nearer a grid azimuth: only that snaps
        {CGraph::SnapLines, -75, 37, -75, 36}, // nearer a grid elevation
    };
    for (const auto& c : cases) {
        Map m;
        m.g.SetSnapMode(c.mode);
        float az, el;
        m.g.SnapPoint(m.g.X(c.az), m.g.Y(c.el), az, el);
        EXPECT_NEAR(az, c.snappedAz, 1e-3) << c.mode << " " << c.az;
        EXPECT_NEAR(el, c.snappedEl, 1e-3) << c.mode << " " << c.el;
    }
}

// With the last argument true, the first azimuth moves down by whole steps as long as it stays at
// or above -180: 7 - 6 * 30 = -173, as one more step would give -203. With false it is kept.
TEST(CGraph, GridWrapsItsFirstAzimuthDownToTheEdge) {
    CGraph g;
    g.SetGrid(10, -40, 10, 72, 0, 5, true);
    EXPECT_FLOAT_EQ(g.AzimuthFirst(), -180);
    g.SetGrid(10, -40, 10, 5, 7, 30, true);
    EXPECT_FLOAT_EQ(g.AzimuthFirst(), -173);
    g.SetGrid(10, -40, 10, 5, 7, 30, false);
    EXPECT_FLOAT_EQ(g.AzimuthFirst(), 7);
}

// The pixel at x 20 is the plot's left edge and still counts as inside. The click at 399 lies past
// the right edge and must leave the cursor where it was.
TEST(CGraph, ClicksPlaceTheCursorInsideThePlotOnly) {
    Map m;
    m.g.OnLButtonDown(5, 5);
    EXPECT_FALSE(m.g.CursorShown());
    m.g.OnLButtonDown(20, 100);
    ASSERT_TRUE(m.g.CursorShown());
    EXPECT_FLOAT_EQ(m.g.CursorAzimuth(), 180);
    m.g.OnLButtonDown(399, 100);
    EXPECT_FLOAT_EQ(m.g.CursorAzimuth(), 180);
}

TEST(CGraph, TraceGlidesToTheTargetAtItsSpeed) {
    Map m;
    m.g.SetTrace(true);
    m.g.SetSpeed(5);
    m.Click(0, 0); // the first click places the cursor
    m.Click(-20, 0);
    EXPECT_TRUE(m.g.TargetShown());
    // Read back rather than taken as -20, since the click was rounded to a pixel.
    const float target = m.g.TargetAzimuth();
    for (int tick = 1; tick <= 3; ++tick) {
        m.g.OnTimer();
        EXPECT_NEAR(m.g.CursorAzimuth(), m.g.Azimuth(200) - 5 * tick, 1e-3) << tick;
    }
    // The fourth step of 5 covers what is left of the 20 degrees, and the cursor has to stop on
    // the target, not beyond it.
    m.g.OnTimer();
    EXPECT_FLOAT_EQ(m.g.CursorAzimuth(), target);
    // across the edge: 170 to -170 goes the short way round
    m.Click(170, 0);
    // 40 ticks of 5 degrees cover 200, enough to reach 170 from -20 in either direction.
    for (int i = 0; i < 40; ++i) m.g.OnTimer();
    const float from = m.g.CursorAzimuth();
    m.Click(-170, 0);
    m.g.OnTimer();
    // The short way passes 180, so the distance from zero grows at first; the long way would
    // shrink it.
    EXPECT_GT(std::fabs(m.g.CursorAzimuth()), std::fabs(from)) << from;
}

TEST(CGraph, TrajectoryKeepsTheDragsMomentumAndTurnsAtThePole) {
    Map m;
    m.g.SetTrajectory(true);
    // The cut to whole pixels gives rows 26 and 18, so the drag covers 8 pixels or about 8.7
    // degrees. The expected step is a tenth of that, about 0.87 degrees a tick.
    const int x = int(m.g.X(0)), y0 = int(m.g.Y(80)), y1 = int(m.g.Y(88));
    m.g.OnLButtonDown(x, y0);
    m.now = 0.06;
    m.g.OnMouseMove(x, y1);
    m.now = 0.08;
    m.g.OnLButtonUp(x, y1);
    const float step = float(m.g.Elevation(y1) - m.g.Elevation(y0)) * 0.1f;
    EXPECT_NEAR(m.g.MomentumElevation(), step, 1e-5);
    EXPECT_FLOAT_EQ(m.g.MomentumAzimuth(), 0);
    const float start = m.g.CursorElevation();
    m.g.OnTimer(); // takes the cursor as the drag position
    EXPECT_FLOAT_EQ(m.g.CursorElevation(), start);
    m.g.OnTimer();
    EXPECT_NEAR(m.g.CursorElevation(), start + step, 1e-4);
    // The bound of 30 ticks ends the loop even if the momentum never turns; the next check then
    // fails.
    for (int i = 0; i < 30 && m.g.MomentumElevation() > 0; ++i) m.g.OnTimer();
    EXPECT_LT(m.g.MomentumElevation(), 0);
    EXPECT_LE(m.g.CursorElevation(), 90);
    // Past the pole the cursor comes down on the opposite side, so azimuth 0 becomes 180. Either
    // sign names the same edge.
    EXPECT_NEAR(std::fabs(m.g.CursorAzimuth()), 180, 1e-3);

    // a release without movement leaves no momentum
    Map still;
    still.g.SetTrajectory(true);
    still.g.OnLButtonDown(x, y0);
    still.now = 1;
    still.g.OnLButtonUp(x, y0);
    EXPECT_FLOAT_EQ(still.g.MomentumElevation(), 0);
}

namespace {

// Drops the shapes and keeps the text with its position, which is what the label test compares.
struct TextRecorder : vkui::Painter {
    struct Label {
        int x, y;
        std::string text;
    };
    std::vector<Label> labels;
    void FillRect(int, int, int, int, vkui::Rgb) override {}
    void Line(int, int, int, int, vkui::Rgb) override {}
    void Ellipse(int, int, int, int, vkui::Rgb, bool) override {}
    void Text(int x, int y, const std::string& t, vkui::Rgb) override {
        labels.push_back({x, y, t});
    }
};

} // namespace

// Each value is labelled once and no label is drawn on another: the grid leaves the places of
// the end labels (0, the poles and the edges) to them, also when a grid value lies next to zero.
TEST(CGraph, NoLabelIsDrawnTwiceOrOverAnother) {
    // In the third grid the values just above zero are -43 + 4 * 11 = 1 and -177 + 12 * 15 = 3,
    // close enough to crowd the zero label.
    const struct {
        int elCount;
        float elFirst, elStep;
        int azCount;
        float azFirst, azStep;
    } grids[] = {
        {6, 54, -18, 12, -180, 30}, // the test signal's grid
        {19, -90, 10, 72, -180, 5},
        {9, -43, 11, 24, -177, 15}, // no grid value at zero
    };
    for (const auto& g : grids) {
        CGraph graph;
        graph.SetSize(700, 270);
        graph.SetGrid(g.elCount, g.elFirst, g.elStep, g.azCount, g.azFirst, g.azStep, true);
        TextRecorder p;
        graph.Paint(p, 700, 270);
        // Without labels the pair loop would pass without comparing anything.
        ASSERT_FALSE(p.labels.empty());
        for (size_t i = 0; i < p.labels.size(); ++i)
            for (size_t j = i + 1; j < p.labels.size(); ++j) {
                const auto &a = p.labels[i], &b = p.labels[j];
                // A pair fails only if it is close in both directions; labels in one row may share
                // y when they are 12 or more pixels apart.
                EXPECT_FALSE(std::abs(a.x - b.x) < 12 && std::abs(a.y - b.y) < 10)
                    << g.elFirst << ": \"" << a.text << "\" at " << a.x << "," << a.y << " and \""
                    << b.text << "\" at " << b.x << "," << b.y;
            }
    }
}
