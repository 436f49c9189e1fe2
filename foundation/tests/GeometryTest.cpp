/*
 * Checks the vector, angle, pose and quaternion functions, and the scoped lock, against values
 * worked out by hand or through a second route. Several tests are round trips: angles become axes
 * or a quaternion and have to come back, and local moves are compared with a sum of the frame's
 * axes. Exact comparisons are used where the code assigns a constant or leaves a value alone, and
 * tolerances where float rounding enters. Many cases sit on the edges: poles, the wrap at pi, zero
 * lengths and a null lock.
 */
#include "Geometry.h"
#include "CritSecLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr float kPi = 3.14159265f;

// Compares each component separately, so a failure shows which one is off.
void ExpectNear(const vctr3& a, const vctr3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Geometry, VectorHelpers) {
    vctr3 v{3, 4, 0};
    NormalizeVector(v);
    ExpectNear(v, {0.6f, 0.8f, 0});
    vctr3 zero{};
    NormalizeVector(zero);
    ExpectNear(zero, {0, 0, 0});
    vctr3 d{2, 4, 6};
    DivideVector(d, 0);
    ExpectNear(d, {2, 4, 6});
    DivideVector(d, 2);
    ExpectNear(d, {1, 2, 3});
    ZeroVector(d);
    ExpectNear(d, {0, 0, 0});
    EXPECT_TRUE(IsNearZero({1e-8f, -1e-8f, 0}));
    // Just above the limit of about 1.192e-7, so one component is enough to fail.
    EXPECT_FALSE(IsNearZero({0, 0, 1.2e-7f}));
}

TEST(Geometry, Spherical) {
    ExpectNear(VectorToSpherical({0, 0, 2}), {0, kPi / 2, 2});
    ExpectNear(VectorToSpherical({0, 0, -2}), {0, -kPi / 2, 2});
    // Shorter than 1e-8: the angles are exactly 0, while the range is still reported.
    const vctr3 tiny = VectorToSpherical({1e-9f, 0, 0});
    EXPECT_EQ(tiny.x, 0);
    EXPECT_EQ(tiny.y, 0);
    EXPECT_NEAR(tiny.z, 1e-9f, 1e-15f);
    const float in[3] = {0.5f, -0.3f, 2.5f};
    const vctr3 c = SphericalToCartesian(in);
    ExpectNear(c, {2.5f * std::cos(-0.3f) * std::cos(0.5f), 2.5f * std::cos(-0.3f) * std::sin(0.5f),
                   2.5f * std::sin(-0.3f)});
    // Converting back gives the input angles because the elevation lies within a quarter turn and
    // the azimuth within a half turn.
    ExpectNear(VectorToSpherical(c), {0.5f, -0.3f, 2.5f});
}

TEST(Geometry, MetersToTrackerUnits) {
    EXPECT_NEAR(MetersToTrackerUnits(1, 0), 39.370079f, 1e-5f);
    EXPECT_EQ(MetersToTrackerUnits(1, 1), 100);
    EXPECT_EQ(MetersToTrackerUnits(1, 2), 1);
    EXPECT_EQ(MetersToTrackerUnits(1, 3), 0);
    EXPECT_EQ(MetersToTrackerUnits(1, -1), 0);
}

TEST(Geometry, NormalizeAndWrap) {
    euler e{4, 0, 0};
    e.Normalize();
    EXPECT_NEAR(e.yaw, 4 - 2 * kPi, 1e-5f);
    e = {-4, 2, 0};
    e.Normalize();
    EXPECT_NEAR(e.yaw, -4 + 2 * kPi, 1e-5f);
    // Exact, because clamping assigns this very constant; 2 is not wrapped.
    EXPECT_EQ(e.pitch, 1.5707964f);
    e = {0, -2, 7};
    e.Normalize();
    EXPECT_EQ(e.pitch, -1.5707964f);
    EXPECT_NEAR(e.roll, 7 - 2 * kPi, 1e-5f);
    e = {3, 1, -3}; // within range: untouched
    e.Normalize();
    EXPECT_EQ(e.yaw, 3);
    EXPECT_EQ(e.roll, -3);

    EXPECT_NEAR(WrapAngle(3 * kPi / 2), -kPi / 2, 1e-6);
    EXPECT_NEAR(WrapAngle(-3 * kPi / 2), kPi / 2, 1e-6);
    // fmod(10 + pi, 2 pi) - pi is about -2.5664, two full turns less than 10. The double constant
    // is needed here, since the float one is too coarse for a tolerance of 1e-9.
    EXPECT_NEAR(WrapAngle(10), 10 - 4 * M_PI, 1e-9);
    euler w{5, 4, -5};
    WrapEuler(w);
    EXPECT_NEAR(w.yaw, 5 - 2 * kPi, 1e-5f);
    EXPECT_NEAR(w.pitch, -kPi / 2, 1e-6f); // 4 wraps to 4 - 2 pi, below the pole
    EXPECT_NEAR(w.roll, -5 + 2 * kPi, 1e-5f);
    euler p{0, 1.6f, 0};
    WrapEuler(p);
    EXPECT_NEAR(p.pitch, kPi / 2, 1e-7f);
}

TEST(Geometry, AddAngles) {
    euler e{0, 1.5f, 0};
    e.AddPitch(0.2f);
    // 1.5 + 0.2 = 1.7 passes the pole and folds to pi - 1.7, about 1.4416, with yaw and roll half
    // a turn round. Their magnitude is checked because pi and -pi are the same angle.
    EXPECT_NEAR(e.pitch, kPi - 1.7f, 1e-5f);
    EXPECT_NEAR(std::fabs(e.yaw), kPi, 1e-5f);
    EXPECT_NEAR(std::fabs(e.roll), kPi, 1e-5f);
    e = {0, -1.5f, 0};
    e.AddPitch(-0.2f);
    EXPECT_NEAR(e.pitch, -kPi + 1.7f, 1e-5f);
    EXPECT_NEAR(std::fabs(e.yaw), kPi, 1e-5f);
    EXPECT_NEAR(std::fabs(e.roll), kPi, 1e-5f);
    // turning over the pole keeps the forward direction the same as adding the pitch would
    const euler before{0.3f, 1.4f, 0.1f};
    euler over = before;
    over.AddPitch(0.4f);
    // The pitch adds up to 1.8, past the pole, so cos(1.8) is negative and forward points
    // backwards over the old heading.
    vctr3 expected{std::cos(1.8f) * std::cos(0.3f), std::cos(1.8f) * std::sin(0.3f),
                   -std::sin(1.8f)};
    ExpectNear(EulerToDirection(over), expected);
    e = {3, 0, 0};
    e.AddYaw(0.5f);
    EXPECT_NEAR(e.yaw, 3.5f - 2 * kPi, 1e-5f);
    e.AddRoll(-4);
    EXPECT_NEAR(e.roll, -4 + 2 * kPi, 1e-5f);

    vctr6 a{1, 2, 3, 3, 1, 0}, b{1, 1, 1, 1, 1, 0.5f};
    a.Add(b);
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(a.z, 4);
    EXPECT_NEAR(a.yaw, 4 - 2 * kPi, 1e-5f);
    // Yaw 3 + 1 wraps, but pitch 1 + 1 is clamped to the pole.
    EXPECT_EQ(a.pitch, 1.5707964f);
    EXPECT_EQ(a.roll, 0.5f);
}

TEST(Geometry, IsNear) {
    const euler a{0.1f, 0.2f, 0.3f};
    // A fraction of 0.01 allows about 0.0314 radians. These differences are at most 0.02, and the
    // next three cases each move one angle by 0.1.
    EXPECT_TRUE(a.IsNear({0.12f, 0.21f, 0.29f}, 0.01f));
    EXPECT_FALSE(a.IsNear({0.2f, 0.2f, 0.3f}, 0.01f));
    EXPECT_FALSE(a.IsNear({0.1f, 0.3f, 0.3f}, 0.01f));
    EXPECT_FALSE(a.IsNear({0.1f, 0.2f, 0.4f}, 0.01f));
    // across the wrap of yaw
    EXPECT_TRUE(euler({3.13f, 0, 0}).IsNear({-3.13f, 0, 0}, 0.01f));
    // at a pole only yaw - roll (or yaw + roll) counts
    EXPECT_TRUE(euler({1.0f, 1.5707963f, 0.5f}).IsNear({0.7f, 1.5707963f, 0.2f}, 0.01f));
    // yaw - roll is 0.5 against 0.2, so the orientations differ. In the case after it, at the
    // lower pole, yaw + roll is 1.5 on both sides.
    EXPECT_FALSE(euler({1.0f, 1.5707963f, 0.5f}).IsNear({0.7f, 1.5707963f, 0.5f}, 0.01f));
    EXPECT_TRUE(euler({1.0f, -1.5707963f, 0.5f}).IsNear({1.2f, -1.5707963f, 0.3f}, 0.01f));
}

TEST(Geometry, DirectionsMatchTheFrameConvention) {
    ExpectNear(EulerToDirection({0, 0, 0}), {1, 0, 0});
    ExpectNear(EulerToSideVector({0, 0, 0}), {0, 1, 0});
    ExpectNear(EulerToThirdVector({0, 0, 0}), {0, 0, 1});
    ExpectNear(EulerToDirection({kPi / 2, 0, 0}), {0, 1, 0});
    EXPECT_LT(EulerToDirection({0, 0.5f, 0}).z, 0) << "positive pitch points down";
    // A quarter turn of roll carries the side axis onto the third axis.
    ExpectNear(EulerToSideVector({0, 0, kPi / 2}), {0, 0, 1});
    // the three axes are orthonormal and right-handed
    const euler e{0.7f, -0.4f, 1.1f};
    const vctr3 f = EulerToDirection(e), s = EulerToSideVector(e), t = EulerToThirdVector(e);
    EXPECT_NEAR(Dot(f, s), 0, 1e-6f);
    EXPECT_NEAR(Dot(f, t), 0, 1e-6f);
    EXPECT_NEAR(Length(s), 1, 1e-6f);
    ExpectNear(Cross(f, s), t);
}

TEST(Geometry, LookAt) {
    // Starts from non-zero angles to show that LookAt overwrites all three.
    euler e{1, 1, 1};
    e.LookAt({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(e.yaw, 0);
    EXPECT_EQ(e.pitch, 0);
    EXPECT_EQ(e.roll, 0);
    // LookAt of a frame's own axes gives its angles back, within the normalised range
    const euler cases[] = {{0.5f, 0.3f, 0.2f}, {-2.5f, -1.2f, 2.9f}, {3.0f, 0.1f, -3.0f},
                           {0, 0, 1.5f},       {1, 0, -2},           {-0.1f, 1.5f, 0.4f}};
    // The cases cover both signs, yaw and roll near the wrap, a level forward and a pitch close to
    // the pole. IsNear does the comparison so that angles equal across the wrap count as equal.
    for (const euler& c : cases) {
        euler got;
        got.LookAt(EulerToDirection(c), EulerToSideVector(c));
        EXPECT_TRUE(got.IsNear(c, 1e-4f)) << c.yaw << " " << c.pitch << " " << c.roll << " -> "
                                          << got.yaw << " " << got.pitch << " " << got.roll;
    }
    // forward straight up: roll folds into yaw
    euler up;
    // Forward is not of unit length, so this also relies on LookAt normalising it. The third axis
    // comes out as (0, -1, 0) and the yaw as -pi/2 + pi = pi/2.
    up.LookAt({0, 0, 5}, {-1, 0, 0});
    EXPECT_EQ(up.roll, 0);
    EXPECT_NEAR(up.pitch, -kPi / 2, 1e-6f);
    ExpectNear(EulerToSideVector(up), {-1, 0, 0});
    euler down;
    down.LookAt({0, 0, -1}, {0, 1, 0});
    EXPECT_NEAR(down.pitch, kPi / 2, 1e-6f);
    ExpectNear(EulerToSideVector(down), {0, 1, 0});
}

TEST(Geometry, MoveLocal) {
    vctr6 p{1, 2, 3, 0, 0, 0};
    p.MoveLocal({1, 1, 1});
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.z, 4);
    p.MoveLocal({1e-9f, 0, 0});
    EXPECT_EQ(p.x, 2);
    // with roll 0 it is the frame's rotation
    vctr6 q{0, 0, 0, 0.7f, 0.4f, 0};
    // The factors 1, 2 and 3 differ, so mixing up two axes would change the result.
    q.MoveLocal({1, 2, 3});
    const euler a = q.Angles();
    const vctr3 f = EulerToDirection(a), s = EulerToSideVector(a), t = EulerToThirdVector(a);
    ExpectNear(q.Position(),
               {f.x + 2 * s.x + 3 * t.x, f.y + 2 * s.y + 3 * t.y, f.z + 2 * s.z + 3 * t.z});
    vctr6 r{0, 0, 0, kPi / 2, 0, 0};
    r.MoveLocal({1, 0, 0});
    // After a quarter turn of yaw, local forward is the world's y axis.
    ExpectNear(r.Position(), {0, 1, 0});
}

TEST(Geometry, Quaternions) {
    const quaternion q = QuaternionFromEuler({kPi / 2, 0, 0});
    EXPECT_NEAR(q.w, std::cos(kPi / 4), 1e-6f);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, std::sin(kPi / 4), 1e-6f);
    // The pitches stay inside the poles and yaw and roll within pi, where each orientation has one
    // set of angles to come back to.
    const vctr3 angles[] = {{0.3f, 0.2f, 0.1f}, {-2, 1.2f, 3}, {1, -0.7f, -1}, {0, 0, 0}};
    for (const vctr3& a : angles) {
        quaternion r = QuaternionFromEuler(a);
        const euler e = r.ToEuler();
        EXPECT_NEAR(e.yaw, a.x, 1e-4f);
        EXPECT_NEAR(e.pitch, a.y, 1e-4f);
        EXPECT_NEAR(e.roll, a.z, 1e-4f);
    }
    quaternion pole = QuaternionFromEuler({0.5f, kPi / 2, 0.2f});
    const euler e = pole.ToEuler();
    // Near the pole the cosine comes from a square root, which turns a rounding error of 6e-8 in
    // the sine into about 3.5e-4, hence the wide tolerance.
    EXPECT_NEAR(e.pitch, kPi / 2, 1e-3f);
    EXPECT_EQ(e.yaw, 0);
    ExpectNear(EulerToDirection(e), {0, 0, -1}, 1e-3f);

    quaternion n{2, 0, 0, 0};
    QuaternionNormalize(n);
    EXPECT_EQ(n.w, 1);
    quaternion z{0, 0, 0, 0};
    QuaternionNormalize(z);
    EXPECT_EQ(z.w, 0);
    quaternion i{0, 1, 0, 0};
    QuaternionMultiply(i, quaternion{0, 0, 1, 0}); // i j = k
    EXPECT_NEAR(i.z, 1, 1e-7f);
    EXPECT_NEAR(i.w, 0, 1e-7f);
}

TEST(CritSecLock, HoldsAndReleases) {
    std::recursive_mutex section;
    {
        CritSecLock lock(&section);
        EXPECT_TRUE(lock.Held());
        CritSecLock inner(&section); // recursive
        lock.Lock();                 // already held: no second entry
        // The attempt needs another thread, because a recursive mutex would let its owner in
        // again.
        std::thread other([&] { EXPECT_FALSE(section.try_lock()); });
        other.join();
    }
    std::thread free([&] {
        // Both guards have gone out of scope. Had the repeated Lock made a second entry, one would
        // remain and this thread could not get in.
        ASSERT_TRUE(section.try_lock()) << "every entry was left";
        section.unlock();
    });
    free.join();
    CritSecLock later(&section, false);
    EXPECT_FALSE(later.Held());
    later.Unlock(); // not held: nothing to leave
    later.Lock();
    EXPECT_TRUE(later.Held());
    later.Unlock();
    EXPECT_FALSE(later.Held());
    // Without a mutex Lock returns early, so the guard never counts as holding and its destructor
    // does nothing.
    CritSecLock none(nullptr);
    EXPECT_FALSE(none.Held());
}

} // namespace
