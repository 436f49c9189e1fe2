// The azimuth/elevation map on which the user places the source: +180 degrees azimuth at the
// left edge to -180 at the right, -90 elevation at the bottom to +90 at the top, with the head
// map's grid. A click puts the cursor there (snapped to grid points or lines); in trace mode the
// cursor glides toward the clicked target; in trajectory mode it keeps the drag's momentum.
#pragma once

#include "Control.h"

#include <functional>

namespace pelucent {

class CGraph : public vkui::CustomControl {
public:
    enum Snap { SnapOff = 0, SnapPoints = 1, SnapLines = 2 };
    static constexpr int kTimerMs = 30;

    // clock: seconds of a monotonic counter (replaceable in tests).
    explicit CGraph(std::function<double()> clock = {});

    void SetGrid(int elCount, float elFirst, float elStep, int azCount, float azFirst, float azStep,
                 bool wrap);
    void SetSnapMode(int mode) { snap_ = mode; }
    void SetTrace(bool on);
    void SetTrajectory(bool on) { trajectory_ = on; }
    void SetSpeed(float degreesPerTick) { speed_ = degreesPerTick; }
    // The window's size in pixels (also taken from each paint).
    void SetSize(int width, int height);

    bool CursorShown() const { return cursorShown_; }
    float CursorAzimuth() const { return cursorAz_; }
    float CursorElevation() const { return cursorEl_; }
    bool TargetShown() const { return targetShown_; }
    float TargetAzimuth() const { return targetAz_; }
    float TargetElevation() const { return targetEl_; }
    float MomentumAzimuth() const { return momAz_; }
    float MomentumElevation() const { return momEl_; }
    bool Wrap() const { return wrap_; }
    int ElevationCount() const { return elCount_; }
    float AzimuthFirst() const { return azFirst_; }

    // Pixels from degrees and back.
    double X(double azimuth) const;
    double Y(double elevation) const;
    double Azimuth(double x) const;
    double Elevation(double y) const;
    // A pixel position snapped by the current mode.
    void SnapPoint(double x, double y, float& azimuth, float& elevation) const;

    // The mouse: left button press, move with the button held, release.
    void OnLButtonDown(int x, int y) { press(x, y, true); }
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    // The 30 ms timer.
    void OnTimer();

    void Paint(vkui::Painter& painter, int width, int height) override;
    bool Mouse(int x, int y, int button, bool down) override;

private:
    struct Sample {
        int x = 0, y = 0;
        double t = 0;
    };
    void press(int x, int y, bool real);
    void snapDegrees(float az, float el, float& outAz, float& outEl) const;
    bool inside(int x, int y) const;

    std::function<double()> clock_;
    int elCount_ = 6, azCount_ = 12;
    float elFirst_ = 54, elStep_ = -18, azFirst_ = -180, azStep_ = 30;
    bool wrap_ = true;
    float azSpan_ = 360, elSpan_ = 180, azOffset_ = 180, elOffset_ = 90;
    bool cursorShown_ = false;
    float cursorAz_ = 0, cursorEl_ = 0;
    bool targetShown_ = false;
    float targetAz_ = 0, targetEl_ = 0;
    float dragAz_ = 0, dragEl_ = 0;
    bool dragStarted_ = false;
    int snap_ = SnapOff;
    bool trace_ = false, trajectory_ = false;
    float speed_ = 3.0f;
    float momAz_ = 0, momEl_ = 0;
    static constexpr float kMomentumFactor = 0.1f;
    static constexpr double kSampleAge = 0.05;
    int left_ = 20, right_ = 380, top_ = 17, bottom_ = 183;
    int fontSize_ = 70;
    Sample older_, newer_;
};

} // namespace pelucent
