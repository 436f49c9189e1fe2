/*
 * Does the arithmetic behind the pose types: vectors, yaw/pitch/roll angles in radians, poses and
 * quaternions. At zero angles the frame has x forward, y to the side and z as the third axis, and
 * a positive pitch tips forward towards negative z. Sums of angles end in Normalize, which wraps
 * yaw and roll but clamps pitch, so code that may cross a pole has to fold the pitch first. The
 * functions keep no state between calls: they change the argument or object they are given, or
 * return a new value.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.1415927f;
constexpr float kHalfPiF = 1.5707964f;
constexpr float kEpsilon = 1.1920929e-7f;

struct Trig {
    float sy, cy, sp, cp, sr, cr;
    explicit Trig(const euler& e)
        : sy(std::sin(e.yaw)), cy(std::cos(e.yaw)), sp(std::sin(e.pitch)), cp(std::cos(e.pitch)),
          sr(std::sin(e.roll)), cr(std::cos(e.roll)) {}
};

// The wrap of IsNear, for a non-negative difference.
double WrapDifference(double v) {
    // The result lies in [-pi, pi), so callers take its magnitude. A difference of 6.26 gives
    // fmod(9.4016, 6.2832) - 3.1416, about -0.023: the two angles are close across the wrap.
    return std::fmod(v + kPi, 2 * kPi) - kPi;
}

} // namespace

void ZeroVector(vctr3& v) {
    v = vctr3{};
}

void DivideVector(vctr3& v, double d) {
    if (d == 0) return;
    const double f = 1.0 / d;
    v.x = float(v.x * f);
    v.y = float(v.y * f);
    v.z = float(v.z * f);
}

float Length(const vctr3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void NormalizeVector(vctr3& v) {
    const float length = Length(v);
    if (length == 0) return;
    const float f = 1.0f / length;
    v.x *= f;
    v.y *= f;
    v.z *= f;
}

void CopyVector(vctr3& destination, const vctr3& source) {
    destination = source;
}
void CopyPose(vctr6& destination, const vctr6& source) {
    destination = source;
}

bool IsNearZero(const vctr3& v) {
    return std::fabs(v.x) < kEpsilon && std::fabs(v.y) < kEpsilon && std::fabs(v.z) < kEpsilon;
}

vctr3 Cross(const vctr3& a, const vctr3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const vctr3& a, const vctr3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Roll turns the frame about this axis, so it does not enter.
vctr3 EulerToDirection(const euler& angles) {
    const float sy = std::sin(angles.yaw), cy = std::cos(angles.yaw);
    const float sp = std::sin(angles.pitch), cp = std::cos(angles.pitch);
    return {cp * cy, cp * sy, -sp};
}

vctr3 EulerToSideVector(const euler& angles) {
    const Trig t(angles);
    return {t.sr * t.sp * t.cy - t.cr * t.sy, t.sr * t.sp * t.sy + t.cr * t.cy, t.sr * t.cp};
}

vctr3 EulerToThirdVector(const euler& angles) {
    const Trig t(angles);
    return {t.cr * t.sp * t.cy + t.sr * t.sy, t.cr * t.sp * t.sy - t.sr * t.cy, t.cr * t.cp};
}

vctr3 VectorToSpherical(const vctr3& v) {
    const double range = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // Too short to have a usable direction, and dividing by range could divide by 0: both angles
    // become 0 and the range is kept.
    if (range < 1e-8) return {0, 0, float(range)};
    // Within 1e-4 of the vertical axis the azimuth is meaningless, so it is fixed at 0 and the
    // elevation is a right angle with the sign of z.
    if (double(v.x) * v.x + double(v.y) * v.y < 1e-8)
        return {0, float(v.z >= 0 ? kPi / 2 : -kPi / 2), float(range)};
    return {float(std::atan2(v.y, v.x)), float(std::asin(v.z / range)), float(range)};
}

vctr3 SphericalToCartesian(const float in[3]) {
    const float azimuth = in[0], elevation = in[1], range = in[2];
    return {range * std::cos(elevation) * std::cos(azimuth),
            range * std::cos(elevation) * std::sin(azimuth), range * std::sin(elevation)};
}

float MetersToTrackerUnits(float meters, int unit) {
    switch (unit) {
    case 0:
        return float(meters / 0.0254);
    case 1:
        return meters * 100.0f;
    case 2:
        return meters;
    default:
        return 0.0f;
    }
}

double WrapAngle(double a) {
    // fmod keeps the sign of its first operand, so each sign needs its own shift. 4 becomes
    // fmod(7.1416, 6.2832) - 3.1416 = -2.2832, and -4 becomes 2.2832.
    return a > 0 ? std::fmod(a + kPi, 2 * kPi) - kPi : std::fmod(a - kPi, 2 * kPi) + kPi;
}

void WrapEuler(euler& e) {
    constexpr double kLimit = 3.1415927727990827;
    constexpr double kPole = 1.570796446004186;
    // The pitch is wrapped before it is clamped, so the pole is chosen from the wrapped angle: 4
    // wraps to -2.2832 and ends at -pi/2, not at +pi/2.
    if (std::fabs(e.pitch) >= kLimit) e.pitch = float(WrapAngle(e.pitch));
    if (e.pitch > kPole)
        e.pitch = float(kPi / 2);
    else if (e.pitch <= -kPole)
        e.pitch = float(-kPi / 2);
    if (e.roll >= kLimit || e.roll < -kLimit) e.roll = float(WrapAngle(e.roll));
    if (e.yaw > kLimit || e.yaw < -kLimit) e.yaw = float(WrapAngle(e.yaw));
}

// Pitch is clamped, not wrapped: 2 becomes pi/2. Yaw and roll already in range are left untouched,
// so they pick up no rounding error.
void euler::Normalize() {
    if (pitch > kHalfPiF)
        pitch = kHalfPiF;
    else if (pitch <= -kHalfPiF)
        pitch = -kHalfPiF;
    if (yaw > kPiF || yaw < -kPiF) yaw = float(WrapAngle(yaw));
    if (roll > kPiF || roll < -kPiF) roll = float(WrapAngle(roll));
}

void euler::AddYaw(float angle) {
    yaw += angle;
    Normalize();
}

void euler::AddRoll(float angle) {
    roll += angle;
    Normalize();
}

// Carries the pitch over a pole instead of stopping there. From 1.5, adding 0.2 gives 1.7, which
// becomes pi - 1.7 = 1.4416 with yaw and roll each turned by pi, the same orientation.
void euler::AddPitch(float angle) {
    pitch += angle;
    if (pitch > kPi || pitch < -kPi) pitch = float(WrapAngle(pitch));
    if (pitch > 1.5707963705062866) {
        // The fold has to come before AddYaw, whose Normalize would otherwise clamp the pitch to
        // the pole.
        pitch = float(3.1415927410125732 - pitch);
        AddYaw(kPiF);
        AddRoll(kPiF);
    } else if (pitch < -1.5707963705062866) {
        pitch = float(-3.1415927410125732 - pitch);
        yaw += kPiF;
        roll += kPiF;
        Normalize();
    }
}

// The tolerance is a fraction of pi: 0.01 allows a little under 0.0314 radians on each angle.
bool euler::IsNear(const euler& other, float fraction) const {
    const float t = float(fraction * kPi);
    if (std::fabs(pitch - other.pitch) >= t) return false;
    // At a pole yaw and roll turn about the same line, so just their difference (pitch up to
    // +pi/2) or their sum (at -pi/2) is compared.
    if (std::fabs(pitch) > 1.570796207585607) {
        const double e = pitch > 0 ? double(yaw) - roll : double(yaw) + roll;
        const double o =
            pitch > 0 ? double(other.yaw) - other.roll : double(other.yaw) + other.roll;
        return t > std::fabs(WrapDifference(std::fabs(e - o)));
    }
    if (std::fabs(WrapDifference(std::fabs(double(yaw) - other.yaw))) >= t) return false;
    if (std::fabs(other.pitch - pitch) >= t) return false;
    return t > std::fabs(WrapDifference(std::fabs(double(roll) - other.roll)));
}

void euler::LookAt(const vctr3& forward, const vctr3& side) {
    vctr3 f = forward;
    NormalizeVector(f);
    const vctr3 w = Cross(f, side);
    // u is the side vector with its part along f removed, so side need not be perpendicular to
    // forward.
    vctr3 u = Cross(w, f);
    const float ulen = Length(u);
    // With forward vertical, f.x and f.y give no heading. Roll is set to 0 and the yaw comes from
    // w, the third axis, which points along the heading when looking down and against it when
    // looking up, hence the added pi.
    if (std::fabs(std::fabs(f.z) - 1.0f) < 0.00001f) {
        roll = 0;
        if (f.z > 0) {
            pitch = -kHalfPiF;
            yaw = float(std::atan2(w.y, w.x) + kPi);
        } else {
            pitch = kHalfPiF;
            yaw = std::atan2(w.y, w.x);
        }
    } else {
        yaw = std::atan2(f.y, f.x);
        pitch = std::atan2(-f.z, std::sqrt(f.x * f.x + f.y * f.y)); // asin(-fz), exact near +-1
        if (ulen != 0) {
            u.x /= ulen;
            u.y /= ulen;
            u.z /= ulen;
        }
        if (std::fabs(u.z) < 0.00001f) {
            // side axis level: roll 0, or pi when the side axis points the other way
            const float h = std::sqrt(f.x * f.x + f.y * f.y);
            const float F = f.x / h, E = f.y / h;
            roll = 0;
            // With roll 0 the side axis would be (-E, F, 0); a level side axis that differs from
            // it is taken as upside down.
            if (std::fabs(-E - u.x) > 0.001f || std::fabs(F - u.y) > 0.001f) roll = kPiF;
        } else {
            // sin(roll) = u.z / cos(pitch) and cos(roll) = third.z / cos(pitch): the angle of
            // asin(sin(roll)) in the quadrant the axes give, without asin's loss near +-1
            const vctr3 third = Cross(f, u);
            roll = std::atan2(u.z, third.z);
        }
    }
    Normalize();
}

// Adds the angles one by one, which is not a composition of rotations. Pitches of 1 and 1 give 2,
// clamped to pi/2.
void vctr6::Add(const vctr6& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    euler e{yaw + other.yaw, pitch + other.pitch, roll + other.roll};
    e.Normalize();
    SetAngles(e);
}

void vctr6::MoveLocal(const vctr3& v) {
    if (IsNearZero(v)) return;
    // With the angles near zero the local axes are the world axes, so the offset is added without
    // trigonometry.
    if (IsNearZero(vctr3{yaw, pitch, roll})) {
        x += v.x;
        y += v.y;
        z += v.z;
        return;
    }
    const Trig t(Angles());
    const float dx = v.x * t.cp * t.cy - v.y * t.cr * t.sy + v.z * t.sp * t.cy + v.z * t.sr * t.sy;
    const float dy = v.x * t.cp * t.sy + v.y * t.cr * t.cy + v.z * t.sp * t.sy - v.z * t.sr * t.cy;
    const float dz = -v.x * t.sp + v.y * t.sr + v.z * t.cr * t.cp;
    x += dx;
    y += dy;
    z += dz;
}

void QuaternionNormalize(quaternion& q) {
    const double sum =
        double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z;
    if (sum == 0) return;
    const float f = float(1.0 / std::sqrt(sum));
    q.w *= f;
    q.x *= f;
    q.y *= f;
    q.z *= f;
}

void QuaternionMultiply(quaternion& q, const quaternion& r) {
    // Each new component needs all four old ones, so they are kept in p while q is overwritten.
    const quaternion p = q;
    q.w = p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z;
    q.x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
    q.y = p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x;
    q.z = p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w;
    QuaternionNormalize(q);
}

// Multiplies yaw about z, pitch about y and roll about x, in that order, each built from half its
// angle. A yaw of pi/2 alone gives w = z = 0.7071.
quaternion QuaternionFromEuler(const vctr3& angles) {
    quaternion q{std::cos(angles.x / 2), 0, 0, std::sin(angles.x / 2)};
    QuaternionMultiply(q, quaternion{std::cos(angles.y / 2), 0, std::sin(angles.y / 2), 0});
    QuaternionMultiply(q, quaternion{std::cos(angles.z / 2), std::sin(angles.z / 2), 0, 0});
    return q;
}

euler quaternion::ToEuler() {
    // The formulas below hold for unit quaternions, so the object itself is normalised first.
    QuaternionNormalize(*this);
    const float b = 2 * (w * y - x * z);
    // b is the sine of the pitch and c its cosine. Rounding can take b just past 1, and max keeps
    // the root from becoming NaN.
    const float c = std::sqrt(std::max(0.0f, 1 - b * b));
    euler e;
    e.pitch = std::atan2(b, c);
    if (c < kEpsilon) {
        e.yaw = 0;
        e.roll = std::atan2(2 * (y * z + w * x), 1 - 2 * x * x - 2 * y * y);
    } else {
        e.yaw = std::atan2(2 * (x * y + w * z) / c, (1 - 2 * y * y - 2 * z * z) / c);
        e.roll = std::atan2(2 * (y * z + w * x) / c, (1 - 2 * x * x - 2 * y * y) / c);
    }
    return e;
}
