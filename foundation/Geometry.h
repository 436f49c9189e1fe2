// Small numeric helpers on the pose values.
#pragma once

#include "PoseTypes.h"

void ZeroVector(vctr3& v);
// Each component times 1/d; unchanged when d is 0.
void DivideVector(vctr3& v, double d);
// Unit length; unchanged when the length is 0.
void NormalizeVector(vctr3& v);
void CopyVector(vctr3& destination, const vctr3& source);
void CopyPose(vctr6& destination, const vctr6& source);
// Every component's magnitude below the float epsilon.
bool IsNearZero(const vctr3& v);

// The axes of the frame of a set of angles (forward uses yaw and pitch only).
vctr3 EulerToDirection(const euler& angles);
vctr3 EulerToSideVector(const euler& angles);
vctr3 EulerToThirdVector(const euler& angles);

// (azimuth, elevation, range) of a vector, and back from (azimuth, elevation, range).
vctr3 VectorToSpherical(const vctr3& v);
vctr3 SphericalToCartesian(const float in[3]);

// Metres in a tracker's length unit: 0 inches, 1 centimetres, 2 metres, otherwise 0.
float MetersToTrackerUnits(float meters, int unit);

// An angle wrapped into [-pi, pi].
double WrapAngle(double a);
void WrapEuler(euler& e);

void QuaternionNormalize(quaternion& q);
// q becomes q x r (Hamilton product), normalised.
void QuaternionMultiply(quaternion& q, const quaternion& r);
// angles: (yaw, pitch, roll).
quaternion QuaternionFromEuler(const vctr3& angles);

vctr3 Cross(const vctr3& a, const vctr3& b);
float Dot(const vctr3& a, const vctr3& b);
float Length(const vctr3& v);
