/*
 * Computes what follows from an object's pose: facing direction, ear positions and a source's
 * directivity. Angles are radians in pose but degrees in scene lines; levels arrive in dB and are
 * stored as linear gains. A derived ParseParams reads its own keys and calls the base version for
 * the pose. SetPose and SetDirection then call DirectionChanged and PoseChanged, through which
 * listener and soundsrc refresh their derived values.
 */
#include "QSAobj.h"

#include "SceneParams.h"

#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegToRad = 0.017453292f;

// -120 dB and below is silence; -6 dB gives 0.501. Levels above about 770 dB exceed the largest
// float, which soundsrc::ParseParams tests for.
float fromDb(float dB) {
    return dB <= -120.0f ? 0.0f : float(std::pow(10.0, dB / 20.0));
}

} // namespace

QSAobj::QSAobj(int k, const char* n) : kind(k) {
    if (n) name = n;
}

void QSAobj::SetPose(const float p[6]) {
    for (int i = 0; i < 6; ++i) pose[i] = p[i];
    const double yaw = pose[3], pitch = pose[4];
    direction[0] = float(std::cos(pitch) * std::cos(yaw));
    direction[1] = float(std::cos(pitch) * std::sin(yaw));
    direction[2] = float(-std::sin(pitch));
    DirectionChanged();
    PoseChanged();
}

int QSAobj::SetDirection(const float v[3]) {
    const double length =
        std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (length > 0) {
        for (int i = 0; i < 3; ++i) direction[i] = float(v[i] / length);
        pose[3] = float(std::atan2(v[1], v[0]));
        pose[4] = float(std::asin(-v[2] / length));
    } else {
        for (int i = 0; i < 3; ++i) direction[i] = v[i];
        pose[3] = pose[4] = 0;
    }
    pose[5] = 0;
    DirectionChanged();
    return PoseChanged();
}

void QSAobj::SetName(const char* n) {
    if (n) name = n;
}

int QSAobj::ParseParams(const char* line) {
    float loc[6] = {0, 0, 0, 0, 0, 0};
    float nrm[3] = {0, 0, 0};
    const int nLoc = ParseFloatList("LOC", line, loc, 6);
    const int nNrm = ParseFloatList("NRM", line, nrm, 3);
    if (nLoc < 0 || nNrm < 0) return kBadNumber;
    for (int i = 3; i < nLoc; ++i) loc[i] *= kDegToRad;
    if (nNrm > 0) {
        // With NRM, LOC supplies only the position and its angles are dropped. Coordinates missing
        // from LOC read as 0.
        if (nLoc > 0)
            for (int i = 0; i < 3; ++i) pose[i] = loc[i];
        SetDirection(nrm);
    } else if (nLoc > 0) {
        SetPose(loc);
    }
    return nLoc + nNrm;
}

bool radiation::SetPattern(int count, const float* linear) {
    if (count < 0 || (count > 0 && !linear)) return false;
    if (count != Count()) {
        try {
            // The copy is built before the swap, so a failed allocation keeps the old pattern.
            std::vector<float> block(linear, linear + count);
            values.swap(block);
        } catch (const std::bad_alloc&) {
            return false;
        }
    } else {
        for (int i = 0; i < count; ++i) values[size_t(i)] = linear[i];
    }
    // The extra 0.0001 keeps angle / step below count - 1 for angles up to pi, so Gain has a
    // following value to read: three values give a step of 1.5709, and pi falls on index 1.
    step = float((count > 2 ? kPi / (count - 1) : kPi) + 0.0001);
    return true;
}

bool radiation::SetPatternDb(int count, const float* dB) {
    if (count < 0 || (count > 0 && !dB)) return false;
    std::vector<float> linear;
    try {
        linear.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < count; ++i) linear[size_t(i)] = fromDb(dB[i]);
    return SetPattern(count, linear.data());
}

double radiation::Gain(double angle) const {
    const int n = Count();
    if (n == 0) return 1.0;
    // written so that a NaN angle lands on 0
    if (!(angle > 0)) angle = 0;
    if (angle > kPi) angle = kPi;
    if (n == 1) {
        const double front = values[0];
        // One value sets the front and its reciprocal the back: 2 in front gives 0.5 behind and
        // about 1.25 at the side.
        const double back = front <= 0.0001 ? 0.0 : 1.0 / front;
        return front + (back - front) * (angle / (kPi + 0.0001));
    }
    // a step from a pattern set by hand may be anything: the index is clamped as a double
    const double at = step > 0 ? angle / step : 0;
    const int i = !(at > 0) ? 0 : at > n - 2 ? n - 2 : int(at);
    // Linear between neighbours: {1, 0.5, 0.25} at pi/4 gives about 0.75. Within 0.0001 of pi the
    // upper value is returned as it is.
    if (angle + 0.0001 <= kPi)
        return values[size_t(i)] +
               (values[size_t(i) + 1] - values[size_t(i)]) * (std::fmod(angle, step) / step);
    return values[size_t(i) + 1];
}

listener::listener(const char* n) : QSAobj(kQSAListener, n) {
    UpdateEars();
}

// Ears lie SIZ to each side of the position, across the yaw direction; roll tilts them and pitch
// has no effect. At yaw 0 the left ear is on the +y side.
int listener::UpdateEars() {
    const double s = SIZ, yaw = pose[3], roll = pose[5];
    const double sx = s * std::sin(yaw) * std::cos(roll), sy = s * std::cos(yaw) * std::cos(roll),
                 sz = s * std::sin(roll);
    leftEar[0] = float(pose[0] - sx), leftEar[1] = float(pose[1] + sy),
    leftEar[2] = float(pose[2] + sz);
    rightEar[0] = float(pose[0] + sx), rightEar[1] = float(pose[1] - sy),
    rightEar[2] = float(pose[2] - sz);
    return 1;
}

int listener::ParseParams(const char* line) {
    if (ParseFloat("SIZ", line, &SIZ) < 0) return kBadNumber;
    const int n = QSAobj::ParseParams(line);
    if (n < 0) return kBadNumber;
    // A line with SIZ but no LOC or NRM does not reach PoseChanged, so the ears are refreshed
    // here.
    UpdateEars();
    if (ParseInt("RSR", line, &RSR) < 0) return kBadNumber;
    char ahm[256];
    ParseText("AHM", line, ahm, sizeof ahm); // the head map is not kept by the scene
    return n;
}

soundsrc::soundsrc(const char* n) : QSAobj(kQSASource, n) {}

int soundsrc::UpdateDirection() {
    if (pattern.Count() == 0) return 0;
    const double yaw = pose[3], pitch = pose[4];
    radiationDirection[0] = float(std::cos(pitch) * std::cos(yaw));
    radiationDirection[1] = float(std::cos(pitch) * std::sin(yaw));
    radiationDirection[2] = float(-std::sin(pitch));
    return 1;
}

int soundsrc::ParseParams(const char* line) {
    float rad[8];
    // RAD is read before the base class because UpdateDirection returns early while the pattern is
    // empty; in the other order radiationDirection would miss this line's pose.
    const int nRad = ParseFloatList("RAD", line, rad, 8);
    if (nRad < 0) return kBadNumber;
    // levels whose gain overflows a float are refused like the numbers themselves
    for (int i = 0; i < nRad; ++i)
        if (!std::isfinite(fromDb(rad[i]))) return kBadNumber;
    if (nRad > 0) pattern.SetPatternDb(nRad, rad);
    float amp;
    const int nAmp = ParseFloat("AMP", line, &amp);
    if (nAmp < 0 || (nAmp > 0 && !std::isfinite(fromDb(amp)))) return kBadNumber;
    if (nAmp > 0) amplitude = fromDb(amp);
    return QSAobj::ParseParams(line);
}
