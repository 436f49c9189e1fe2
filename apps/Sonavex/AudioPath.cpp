/*
 * Works out how loud a source is at each ear of a listener, as the product of a distance gain, a
 * radiation gain and what the surfaces between them let through. Update caches the geometry and
 * redoes it when either pose changes, but it reapplies the surfaces on each complete call. A
 * reflected path starts from an image source and takes its strength from the reflecting plane,
 * then checks both legs of the real route for other obstacles.
 */
#include "AudioPath.h"

#include "ObscurationObjects.h"
#include "SceneParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Nonzero makes each complete Update rewrite one console line with the two ear gains.
int g_sonavexVerbose = 0;

namespace {

double length3(const float v[3]) {
    return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

// The pattern's gain towards a receiver seen along unit w (from the receiver to the source).
double directivity(const soundsrc& s, const double w[3]) {
    double dot = 0;
    for (int i = 0; i < 3; ++i) dot += w[i] * s.radiationDirection[i];
    // w points to the source, so the sign is turned to get the angle at the source: facing the
    // receiver gives a dot of -1 and angle 0. The clamp keeps rounding such as 1.0000001 from
    // making acos return NaN.
    return s.pattern.Gain(std::acos(-Clamp(dot, -1, 1)));
}

} // namespace

// Falls with distance to the power 0.8: 1 at distance 1, about 0.57 at 2 and 0.16 at 10. Distances
// below 0.0001 count as 0.0001, which limits the gain to about 1585.
double audiopath::DistanceGain(double d) {
    return 1.0 / std::max(std::pow(std::max(d, 0.0001), 0.8), 0.0001);
}

// Returns 3 after a pose change and one more for each still call after it. Without a source or
// head the count stays as it was.
int audiopath::Update() {
    if (!source || !head) return updateCount;
    if (!PoseEqual(source->pose, sourcePose) || !PoseEqual(head->pose, headPose)) {
        for (int i = 0; i < 3; ++i) {
            vector[i] = source->pose[i] - head->pose[i];
            leftVector[i] = source->pose[i] - head->leftEar[i];
            rightVector[i] = source->pose[i] - head->rightEar[i];
        }
        distance = float(length3(vector));
        // With source and head at the same point the direction falls back to +x, avoiding a
        // division by zero.
        for (int i = 0; i < 3; ++i) unit[i] = distance > 0 ? vector[i] / distance : (i == 0);
        leftEarDistance = float(length3(leftVector));
        rightEarDistance = float(length3(rightVector));
        // An empty pattern leaves the radiation gains at the values they already hold.
        if (source->pattern.Count() > 0) {
            if (binaural) {
                double wl[3] = {0, 0, 0}, wr[3] = {0, 0, 0};
                for (int i = 0; i < 3; ++i) {
                    wl[i] = leftEarDistance > 0 ? leftVector[i] / leftEarDistance : 0;
                    wr[i] = rightEarDistance > 0 ? rightVector[i] / rightEarDistance : 0;
                }
                // An ear exactly at the source has no direction, so it gets the pattern's gain at
                // angle 0.
                leftRadiation =
                    float(leftEarDistance > 0 ? directivity(*source, wl) : source->pattern.Gain(0));
                rightRadiation = float(rightEarDistance > 0 ? directivity(*source, wr)
                                                            : source->pattern.Gain(0));
            } else {
                const double w[3] = {unit[0], unit[1], unit[2]};
                leftRadiation = rightRadiation = float(directivity(*source, w));
            }
        }
        if (binaural) {
            // Despite their names, these hold gains rather than lengths.
            leftDistance = float(DistanceGain(leftEarDistance));
            rightDistance = float(DistanceGain(rightEarDistance));
        } else {
            leftDistance = rightDistance = float(DistanceGain(distance));
        }
        std::copy(source->pose, source->pose + 6, sourcePose);
        std::copy(head->pose, head->pose + 6, headPose);
        updateCount = 2;
    }
    // Outside the pose test, so a surface that moves is heard even while both ends stand still.
    Obscure();
    leftGain = leftDistance * leftRadiation * leftBase;
    rightGain = rightDistance * rightRadiation * rightBase;
    // The mean of the two ears times the amplitude: gains 0.5 and 0.3 with amplitude 2 give 0.8.
    pathGain = (double(leftGain) + rightGain) * source->amplitude * 0.5;
    if (g_sonavexVerbose) std::printf("\r %40s %8.5f  %8.5f", "", leftGain, rightGain);
    return ++updateCount;
}

void audiopath::Obscure() {
    // Starts again from 1, or the factors would pile up from call to call.
    leftBase = rightBase = 1.0f;
    if (!surfaces) return;
    for (const surface* f : *surfaces)
        if (f) ObscureBySurface(f);
}

// Losses multiply: occlusions of 0.5 and 0.2 leave 0.5 * 0.8 = 0.4.
void audiopath::ObscureBySurface(const surface* f) {
    if (!f || !source || !head) return;
    if (binaural) {
        leftBase *= float(1 - f->Occlusion(source->pose, head->leftEar, crossing, nullptr));
        rightBase *= float(1 - f->Occlusion(source->pose, head->rightEar, crossing, nullptr));
    } else {
        const float b = float(1 - f->Occlusion(source->pose, head->pose, crossing, nullptr));
        leftBase *= b, rightBase *= b;
    }
}

reflpath::reflpath(imagesrc* i, listener* h) : audiopath(i, h), image(i) {
    binaural = 0;
    order = 1;
}

void reflpath::Obscure() {
    if (!image || !image->plane || !head) return;
    // Here occlusion by the plane is the strength of the reflection, not a loss: 0 means silence.
    // This call must come first, because it sets the crossing point from which both legs are
    // measured.
    const double c = image->plane->Occlusion(image->pose, head->pose, crossing, nullptr);
    if (c != 0) {
        leftBase = rightBase = 1.0f;
        if (surfaces)
            for (const surface* g : *surfaces)
                if (g) ObscureBySurface(g);
    }
    leftBase *= float(c), rightBase *= float(c);
}

void reflpath::ObscureBySurface(const surface* g) {
    // The reflecting plane is skipped, as the crossing point lies on it and it would block its own
    // reflection.
    if (!g || g == image->plane || !image->real) return;
    // Keeps these calls from overwriting the crossing point, which the next surface still needs.
    float scratch[3];
    double b = 1 - g->Occlusion(crossing, image->real->pose, scratch, nullptr);
    b *= 1 - g->Occlusion(crossing, head->pose, scratch, nullptr);
    leftBase *= float(b), rightBase *= float(b);
}
