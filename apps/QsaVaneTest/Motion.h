// The motion rules of the test program: orbit angles, the yaw, pitch and roll rule, the plot's
// scale and cells, the listener's choice of tracker sensor and the stereo preset.
#pragma once

#include "TestState.h"

namespace qvt {

// Degrees: above 180 back by 360, at -180 or below on by 360.
float WrapOrbitAngle(float degrees);
// Radians into -pi..pi by one turn.
float WrapHalfTurn(float radians);

// Adds delta to yaw (axis 0), pitch (1) or roll (2) of an orientation: pitch turns the other
// way while the roll is past a quarter turn; a pitch past a quarter turn is folded back and
// turns yaw and roll by half a turn.
void TurnOrientation(float orientation[3], int axis, float delta);

// 0.35 / (10^(size - 2) + 1)
double PlotScale(int plotSize);
constexpr int kPlotRows = 21, kPlotColumns = 61;
// The plot cell of a plan position; false when it lies outside the plot.
bool PlotCell(double x, double y, double scale, int& row, int& column);

// L with a tracker: moves the listener to its next sensor; the message it shows.
std::string NextListenerSensor(Settings& s);

// The stereo pair of the current source: the even member of its pair and the one after it.
void StereoPair(const Settings& s, int& left, int& right);

// The plot size (1 to 3) that fits a radius.
int PlotSizeForRadius(float radius);

} // namespace qvt
