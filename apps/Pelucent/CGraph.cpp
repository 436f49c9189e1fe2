/*
 * Converts between pixels and degrees on an azimuth/elevation map, and moves a cursor and a target
 * over it. Mouse presses and moves pass through the pixel conversion and the snapping into the
 * stored positions, and a release in trajectory mode turns the last part of the drag into
 * momentum. Each timer tick then carries the momentum on and, in trace mode, brings the cursor a
 * step nearer to the target. Painting takes over the window's size before it draws, so later mouse
 * positions are read against the edges last painted.
 */
#include "CGraph.h"

#include "Painter.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace pelucent {

namespace {

// A steady clock is not moved by changes of the system time, so differences between two readings
// stay valid as sample ages.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Takes off or adds one turn at most, which is enough for values within 540 degrees of zero: 190
// becomes -170. Both 180 and -180 stay as they are, since they are different edges of the map.
void wrapAzimuth(float& az) {
    if (az > 180)
        az -= 360;
    else if (az < -180)
        az += 360;
}

std::string format(const char* f, double v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

constexpr vkui::Rgb kBackground{192, 192, 192};
constexpr vkui::Rgb kFrame{150, 100, 100};
constexpr vkui::Rgb kMinor{100, 150, 100};
constexpr vkui::Rgb kMajor{80, 80, 150};
constexpr vkui::Rgb kAxes{240, 240, 80};
constexpr vkui::Rgb kCursor{255, 255, 0};
constexpr vkui::Rgb kTarget{0, 255, 255};
constexpr vkui::Rgb kText{0, 0, 0};

} // namespace

// An empty clock function falls back to the steady clock, so clock_ can be called without a check.
CGraph::CGraph(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : std::function<double()>(steadySeconds)) {}

void CGraph::SetGrid(int elCount, float elFirst, float elStep, int azCount, float azFirst,
                     float azStep, bool wrap) {
    elCount_ = elCount;
    elFirst_ = elFirst;
    elStep_ = elStep;
    azCount_ = azCount;
    azFirst_ = azFirst;
    azStep_ = azStep;
    wrap_ = wrap;
    // Moves the first azimuth by whole steps to the lowest grid value not below -180, keeping the
    // count: a first value of 10 with step 30 goes back six steps to -170.
    if (wrap && azFirst > -180 && azStep > 0)
        azFirst_ = azFirst - azStep * std::floor((azFirst + 180) / azStep);
}

// Leaves margins around the map for the labels. The top one is a quarter of the font size in whole
// pixels, 70 / 4 = 17.
void CGraph::SetSize(int width, int height) {
    left_ = 20;
    right_ = width - 20;
    top_ = fontSize_ / 4;
    bottom_ = height - 17;
}

void CGraph::SetTrace(bool on) {
    trace_ = on;
    targetShown_ = on; // off erases a shown target; on shows it at its stored place
}

double CGraph::X(double az) const {
    // Both ends of the circle give a remainder of 0 below, which is the right edge. This case puts
    // +180 on the left edge, while -180 stays on the right.
    if (az == azOffset_) return left_;
    return left_ + (right_ - left_) * (1 - std::fmod((azOffset_ + az) / azSpan_, 1.0));
}
double CGraph::Y(double el) const {
    return bottom_ - (el + elOffset_) / elSpan_ * (bottom_ - top_);
}
// The inverse of X without its wrap or any clamp, so a position outside the map gives an azimuth
// beyond 180 degrees. With edges at 20 and 380, x = 200 gives 0.5 * 360 - 180 = 0.
double CGraph::Azimuth(double x) const {
    return (1 - (x - left_) / double(right_ - left_)) * azSpan_ - azOffset_;
}
double CGraph::Elevation(double y) const {
    return (bottom_ - y) * elSpan_ / double(bottom_ - top_) - elOffset_;
}

void CGraph::snapDegrees(float az, float el, float& outAz, float& outEl) const {
    outAz = az;
    outEl = el;
    if (snap_ == SnapOff || elCount_ <= 0 || azCount_ <= 0) return;
    // The starting distances here and for the azimuth exceed the largest possible inside the map,
    // 180 and 360 degrees, so some grid value is found for a point on it.
    float nearEl = el, dEl = 200;
    for (int i = 0; i < elCount_; ++i) {
        const float v = elFirst_ + float(i) * elStep_;
        if (std::fabs(el - v) < dEl) dEl = std::fabs(el - v), nearEl = v;
    }
    float nearAz = az, dAz = 380;
    auto consider = [&](float v) {
        if (std::fabs(az - v) < dAz) dAz = std::fabs(az - v), nearAz = v;
    };
    for (int i = 0; i < azCount_; ++i) {
        const float v = azFirst_ + float(i) * azStep_;
        consider(v);
        // The two values are the same meridian, but a grid usually holds just one of them. With
        // azimuths from -180 to 150, a point at 175 would otherwise snap to 150, 25 degrees away,
        // instead of 180, 5 degrees away.
        if (v == -180) consider(180);
        if (v == 180) consider(-180);
    }
    if (snap_ == SnapPoints) {
        outAz = nearAz;
        outEl = nearEl;
        return;
    }
    // Snapping to lines fixes one coordinate and leaves the other free. While momentum lasts, the
    // direction of motion chooses: mostly vertical motion holds the azimuth, so the point runs
    // along a meridian. Without momentum the nearer line wins, and a tie goes to the azimuth.
    bool snapAzimuth;
    if (trajectory_ && (std::fabs(momAz_) > 0.0001f || std::fabs(momEl_) > 0.0001f))
        snapAzimuth = std::fabs(momEl_) >= std::fabs(momAz_);
    else
        snapAzimuth = dAz <= dEl;
    (snapAzimuth ? outAz : outEl) = snapAzimuth ? nearAz : nearEl;
}

void CGraph::SnapPoint(double x, double y, float& az, float& el) const {
    snapDegrees(float(Azimuth(x)), float(Elevation(y)), az, el);
}

bool CGraph::inside(int x, int y) const {
    return x >= left_ && x <= right_ && y >= top_ && y <= bottom_;
}

// Shared by button presses and drag moves. Only a real press restarts the two drag samples, and
// momentum ends even when the point lies outside the map. In trace mode the first press places the
// cursor, and later ones set the target while the cursor stays where it is.
void CGraph::press(int x, int y, bool real) {
    if (real) older_ = newer_ = {x, y, clock_()};
    momAz_ = momEl_ = 0;
    if (!inside(x, y)) return;
    const bool hadCursor = cursorShown_;
    cursorShown_ = false;
    targetShown_ = false;
    float az, el;
    SnapPoint(x, y, az, el);
    if (trace_) {
        if (hadCursor) {
            targetAz_ = az, targetEl_ = el;
            targetShown_ = true;
        } else {
            cursorAz_ = az, cursorEl_ = el;
        }
    }
    if (trajectory_) {
        dragAz_ = targetAz_ = az;
        dragEl_ = targetEl_ = el;
    }
    if (!trace_) cursorAz_ = az, cursorEl_ = el;
    cursorShown_ = true;
}

void CGraph::OnMouseMove(int x, int y) {
    if (trajectory_) {
        const double now = clock_();
        // Samples are taken more than 50 ms apart, so older_ and newer_ together reach back far
        // enough for the release. After a press at 0 ms, a move at 20 ms is not recorded, and one
        // at 60 ms makes newer_ 60 and older_ 0.
        if (now - newer_.t > kSampleAge) {
            older_ = newer_;
            newer_ = {x, y, now};
        }
    }
    press(x, y, false);
}

void CGraph::OnLButtonUp(int x, int y) {
    momAz_ = momEl_ = 0;
    if (!trajectory_) return;
    const double now = clock_();
    // Uses the latest sample more than 50 ms old. For a release at 100 ms with samples at 60 and
    // 0, that is the one at 0. A shorter press has none and leaves no momentum.
    const Sample* ref = now - newer_.t > kSampleAge   ? &newer_
                        : now - older_.t > kSampleAge ? &older_
                                                      : nullptr;
    if (!ref) return;
    // A tenth of the distance covered since the sample becomes the movement per tick: 30 degrees
    // give 3. The elapsed time does not enter.
    momAz_ = float(Azimuth(x) - Azimuth(ref->x)) * kMomentumFactor;
    momEl_ = float(Elevation(y) - Elevation(ref->y)) * kMomentumFactor;
}

void CGraph::OnTimer() {
    if (!cursorShown_) return;
    if (trajectory_) {
        if (!dragStarted_) {
            dragAz_ = cursorAz_, dragEl_ = cursorEl_;
            dragStarted_ = true;
        } else {
            // With snapping on, the weaker component is dropped so that the motion follows one
            // direction of the grid. On a tie the azimuth part goes.
            if (snap_ != SnapOff) (std::fabs(momAz_) > std::fabs(momEl_) ? momEl_ : momAz_) = 0;
            dragAz_ += momAz_;
            dragEl_ += momEl_;
            // Crossing a pole comes down on the other side: elevation 95 becomes 85, the azimuth
            // turns by 180 degrees and the vertical momentum reverses.
            if (dragEl_ < -90 || dragEl_ > 90) {
                dragEl_ = dragEl_ < -90 ? -180 - dragEl_ : 180 - dragEl_;
                momEl_ = -momEl_;
                dragAz_ += 180;
            }
            wrapAzimuth(dragAz_);
        }
        targetShown_ = false;
        // The drag position itself stays unsnapped. Small steps can thus add up until they reach
        // the next grid value, instead of being pulled back on each tick.
        snapDegrees(dragAz_, dragEl_, targetAz_, targetEl_);
    }
    if (trace_) {
        if (!trajectory_ && !targetShown_) targetAz_ = cursorAz_, targetEl_ = cursorEl_;
        if (cursorAz_ != targetAz_ || cursorEl_ != targetEl_) {
            targetShown_ = false;
            float dAz = targetAz_ - cursorAz_;
            bool round = false;
            // When the two azimuths lie on different sides of zero, the way across the 180 degree
            // edge may be shorter. From 170 to -170 the direct difference is -340, the way round
            // only 20.
            if ((cursorAz_ < 0) != (targetAz_ < 0)) {
                const float other =
                    cursorAz_ >= 0 ? targetAz_ + 360 - cursorAz_ : cursorAz_ + 360 - targetAz_;
                if (other < std::fabs(dAz)) dAz = other, round = true;
            }
            const float dEl = targetEl_ - cursorEl_;
            const float d2 = dAz * dAz + dEl * dEl;
            if (d2 < 0.001f) return;
            // Splits a step of speed_ degrees along the straight line to the target. For
            // differences of 30 and 40 degrees and speed 3, the parts are 1.8 and 2.4. The fmax
            // keeps rounding from putting a negative number under the root.
            const float azStep = speed_ * std::sqrt(std::fmax(0.0f, 1 - dEl * dEl / d2));
            const float elStep = speed_ * std::sqrt(std::fmax(0.0f, 1 - dAz * dAz / d2));
            // A step that would reach or pass the target lands exactly on it, so the comparison
            // above can find the two equal and end the glide.
            if (azStep >= std::fabs(dAz))
                cursorAz_ = targetAz_;
            else if (round)
                cursorAz_ += cursorAz_ >= 0 ? azStep : -azStep;
            else
                cursorAz_ += dAz > 0 ? azStep : -azStep;
            if (elStep >= std::fabs(dEl))
                cursorEl_ = targetEl_;
            else
                cursorEl_ += dEl > 0 ? elStep : -elStep;
            if (cursorEl_ < -90)
                cursorEl_ += 180;
            else if (cursorEl_ > 90)
                cursorEl_ -= 180;
            // A step taken the short way round may have passed the edge: 180.8 becomes -179.2.
            wrapAzimuth(cursorAz_);
        }
        targetShown_ = true;
    } else if (trajectory_) {
        cursorAz_ = targetAz_, cursorEl_ = targetEl_;
    }
}

bool CGraph::Mouse(int x, int y, int button, bool down) {
    if (button != 1) return false;
    if (down)
        OnLButtonDown(x, y);
    else
        OnLButtonUp(x, y);
    return true;
}

void CGraph::Paint(vkui::Painter& p, int width, int height) {
    SetSize(width, height);
    p.FillRect(0, 0, width, height, kBackground);
    auto hline = [&](double y, vkui::Rgb c) { p.Line(left_, int(y), right_, int(y), c); };
    auto vline = [&](double x, vkui::Rgb c) { p.Line(int(x), top_, int(x), bottom_, c); };
    auto label = [&](int x, int y, const std::string& t) { p.Text(x, y, t, kText); };
    // end labels
    for (int el : {0, -90, 90}) label(0, int(Y(el)) - 6, format("%.0f", el));
    label(int(X(0)) - 4, 0, "0");
    label(left_ - 8, 0, "180");
    label(right_ - 12, 0, "-180");
    // the grid: from the value next to zero outward, every P-th value a line and every M-th a
    // label, so that lines stay 2 and labels 10 (elevations) or 20 (azimuths) pixels apart
    auto grid = [&](int count, float first, float step, double pixelsPerDegree, int labelGap,
                    bool elevation) {
        if (count <= 0 || step == 0) return;
        double s = std::fabs(step * pixelsPerDegree);
        if (s == 0) s = 1;
        // At 30 pixels between values every one gets a line; at 0.5 pixels every fifth does, 2.5
        // pixels apart. The replaced zero above keeps this division valid on a map without extent.
        const int lineEvery = int(std::floor(2 / s)) + 1;
        const int labelEvery = int(std::floor(labelGap / s)) + 1;
        // Finds the index of the value nearest zero, from which lines and labels are counted both
        // ways. Elevations from 54 in steps of -18 give index 3.
        int zero = 0;
        for (int i = 1; i < count; ++i)
            if (std::fabs(first + float(i) * step) < std::fabs(first + float(zero) * step))
                zero = i;
        const double end = elevation ? 90 : 180;
        for (int i = 0; i < count; ++i) {
            const int k = std::abs(i - zero);
            if (k % lineEvery != 0) continue;
            const double v = first + double(i) * step;
            // Zero and the ends carry end labels of their own: a grid label next to them
            // would be drawn over them.
            const double fromZero = std::fabs(v * pixelsPerDegree);
            const bool labelled = k % labelEvery == 0 && fromZero >= labelGap &&
                                  std::fabs(v) + labelEvery * std::fabs(step) * 0.5 < end;
            // The major colour marks labelled lines only where labels are rarer than lines. If
            // both have the same spacing, all lines stay minor.
            const vkui::Rgb pen = labelled && lineEvery != labelEvery ? kMajor : kMinor;
            if (elevation) {
                hline(Y(v), pen);
                if (labelled) label(2, int(Y(v)) - 6, format("%.0f", v));
            } else {
                vline(X(v), pen);
                if (labelled)
                    label(int(X(v)) - 6, top_ - 12 < 0 ? 0 : top_ - 12, format("%.0f", v));
            }
        }
    };
    grid(elCount_, elFirst_, elStep_, (bottom_ - top_) / double(elSpan_), 10, true);
    grid(azCount_, azFirst_, azStep_, (right_ - left_) / double(azSpan_), 20, false);
    hline(Y(0), kAxes);
    vline(X(0), kAxes);
    p.Line(left_, top_, right_, top_, kFrame);
    p.Line(left_, bottom_, right_, bottom_, kFrame);
    p.Line(left_, top_, left_, bottom_, kFrame);
    p.Line(right_, top_, right_, bottom_, kFrame);
    auto marker = [&](float az, float el, vkui::Rgb c) {
        p.Ellipse(int(X(az)) - 4, int(Y(el)) - 4, 9, 9, c, false);
    };
    if (cursorShown_) marker(cursorAz_, cursorEl_, kCursor);
    if (targetShown_) marker(targetAz_, targetEl_, kTarget);
}

} // namespace pelucent
