/*
 * Turns the poses of a source and a listener into a gain and a 16-bit level for each ear. Update
 * caches the geometry against the last poses seen and rebuilds the gains on each call with both
 * ends set; Levels then scales those gains, so it must run after Update.
 */
#include "vanepath.h"

#include "Geometry.h"
#include "QSAobj.h"
#include "SceneParams.h"

#include <algorithm>
#include <cmath>

namespace {

void toSpherical(const float v[3], float out[3]) {
    const vctr3 s = VectorToSpherical({v[0], v[1], v[2]});
    out[0] = s.x, out[1] = s.y, out[2] = s.z;
}

double radiationGain(const soundsrc& s, const float v[3], float range) {
    if (range <= 0) return s.pattern.Gain(0);
    double dot = 0;
    // v points from ear to source, hence the negated dot below: an ear straight ahead gives -1, so
    // acos(1) = 0, the on-axis gain. The clamp keeps rounding from pushing acos out of its domain.
    for (int i = 0; i < 3; ++i) dot += (v[i] / range) * s.radiationDirection[i];
    return s.pattern.Gain(std::acos(-Clamp(dot, -1, 1)));
}

double distanceGain(double d) {
    // Distance 2 gives 2^-0.8, about 0.574; the floor keeps distance 0 finite.
    return 1.0 / std::max(std::pow(std::max(d, 0.0001), 0.8), 0.0001);
}

} // namespace

int vanepath::Update() {
    if (!source || !head) return updateCount;
    if (!PoseEqual(source->pose, sourcePose) || !PoseEqual(head->pose, headPose)) {
        for (int i = 0; i < 3; ++i) {
            vector[i] = source->pose[i] - head->pose[i];
            leftVector[i] = source->pose[i] - head->leftEar[i];
            rightVector[i] = source->pose[i] - head->rightEar[i];
        }
        toSpherical(vector, this->spherical);
        toSpherical(leftVector, leftSpherical);
        toSpherical(rightVector, rightSpherical);
        distance = this->spherical[2];
        for (int i = 0; i < 3; ++i) unit[i] = distance > 0 ? vector[i] / distance : (i == 0);
        if (source->pattern.Count() > 0) {
            leftRadiation = float(radiationGain(*source, leftVector, leftSpherical[2]));
            rightRadiation = float(radiationGain(*source, rightVector, rightSpherical[2]));
        }
        leftDistance = float(distanceGain(leftSpherical[2]));
        rightDistance = float(distanceGain(rightSpherical[2]));
        std::copy(source->pose, source->pose + 6, sourcePose);
        std::copy(head->pose, head->pose + 6, headPose);
        updateCount = 2;
    }
    // Outside the pose check, so changed bases or amplitude count without movement.
    leftGain = leftDistance * leftRadiation * leftBase;
    rightGain = rightDistance * rightRadiation * rightBase;
    pathGain = (double(leftGain) + rightGain) * source->amplitude * 0.5;
    return ++updateCount;
}

int vanepath::Levels() {
    if (updateCount == 0 || !source) return 0;
    const double a = double(source->amplitude) * 32767;
    // Clamped before the cast because close sources exceed the int16_t range.
    leftLevel = int16_t(Clamp(a * leftGain, 0, 32767));
    rightLevel = int16_t(Clamp(a * rightGain, 0, 32767));
    return 1;
}
