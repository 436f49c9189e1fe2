/*
 * Keeps angles in range and converts between the sound space, the plot and the tracker's sensors.
 * TurnOrientation wraps its angles through WrapHalfTurn; the plot helpers turn a radius into a
 * size, a size into a scale, and a position into a cell. It is plain arithmetic on the arguments,
 * and only the sensor choice changes Settings.
 */
#include "Motion.h"

#include <algorithm>
#include <cmath>

namespace qvt {

float WrapOrbitAngle(float degrees) {
    if (degrees > 180) return degrees - 360;
    if (degrees <= -180) return degrees + 360;
    return degrees;
}

float WrapHalfTurn(float radians) {
    if (radians > kPi) return radians - kTwoPi;
    if (radians < -kPi) return radians + kTwoPi;
    return radians;
}

namespace {
float towardZeroByHalfTurn(float v) {
    return v > 0 ? v - kPi : v + kPi;
}
} // namespace

void TurnOrientation(float o[3], int axis, float delta) {
    if (axis < 0 || axis > 2) return;
    if (axis == 1 && std::fabs(o[2]) > kPi / 2) delta = -delta;
    o[axis] += delta;
    for (int i = 0; i < 3; ++i) o[i] = WrapHalfTurn(o[i]);
    // A pitch of 100 degrees becomes 180 - 100 = 80, with yaw and roll turned by 180: the same
    // attitude in another form.
    if (std::fabs(o[1]) > kPi / 2) {
        o[1] = o[1] > 0 ? kPi - o[1] : -(o[1] + kPi);
        o[0] = towardZeroByHalfTurn(o[0]);
        o[2] = towardZeroByHalfTurn(o[2]);
    }
}

double PlotScale(int plotSize) {
    return 0.35 / (std::pow(10.0, plotSize - 2) + 1);
}

bool PlotCell(double x, double y, double scale, int& row, int& column) {
    // Columns count three to a row step. At scale 0.175, x = 10 and y = 10 give row 10 - 2 = 8 and
    // column 30 - 5 = 25.
    const double r = 10 - std::round(scale * x), c = 30 - std::round(scale * y * 3);
    if (!(r >= 0 && r < kPlotRows && c >= 0 && c < kPlotColumns)) return false;
    row = int(r);
    column = int(c);
    return true;
}

// A negative value means free: ~station in listenerMode, ~sources in the assignments. The listener
// itself is entered as number s.sources, one past the last source.
std::string NextListenerSensor(Settings& s) {
    const int sensors = std::clamp(s.trackerSensors, 1, kSensors);
    if (s.listenerMode >= 0) {
        const int station = std::min(s.listenerMode, kSensors - 1);
        s.sensorAssignment[station] = ~s.sources;
        s.listenerMode = ~station;
        return Format(" Listener %s tracking sensor %d.", "disconnected from", station);
    }
    const int last = std::clamp(~s.listenerMode, 0, kSensors - 1);
    int taken = last;
    if (s.sensorAssignment[last] >= 0) {
        taken = -1;
        for (int k = last == 0 ? 1 : 0; k < sensors && taken < 0; ++k)
            if (s.sensorAssignment[k] < 0) taken = k;
        if (taken < 0) taken = last;
    }
    s.sensorAssignment[taken] = s.sources;
    s.listenerMode = taken;
    return Format(" Listener %s tracking sensor %d.", "connected to", taken + 1);
}

void StereoPair(const Settings& s, int& left, int& right) {
    left = s.current & ~1;
    right = left + 1;
}

int PlotSizeForRadius(float radius) {
    // h = -0.0169636 x radius toward zero; the plot has three sizes
    const int h = std::clamp(int(-0.0169636f * radius), -2, 0);
    return 1 - h;
}

} // namespace qvt
