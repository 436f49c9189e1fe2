// Camera arithmetic, clip planes and the selection buffer, without a window.
#include "OglBase.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Camera, ClipPlanes) {
    OglBase b;
    const struct {
        double n, f;
        bool taken;
    } cases[] = {
        {0.5, 0.1, false}, {0, 10, false}, {1e-7, 1, false}, {0.1, 30, true}, {2, 2, true}};
    for (const auto& c : cases) {
        // Planes are reset before each case, so a refused pair must leave exactly 0.3 and 99
        // behind.
        b.nearClip = 0.3, b.farClip = 99;
        EXPECT_EQ(b.SetClipPlanes(c.n, c.f), c.taken) << c.n << " " << c.f;
        EXPECT_EQ(b.nearClip, c.taken ? c.n : 0.3);
        EXPECT_EQ(b.farClip, c.taken ? c.f : 99);
    }
}

TEST(Camera, MovesByType) {
    OglBase b;
    // Runs one move from a given eye. Deltas left out of d rely on the previous move having
    // cleared them, which is why every move ends by checking that all are zero.
    auto move = [&](int type, const float eye[6], std::initializer_list<double> d) {
        b.moveType = type;
        std::copy(eye, eye + 6, b.eye);
        int i = 0;
        for (double v : d) b.deltas[i++] = v;
        b.ApplyMove();
        for (double v : b.deltas) EXPECT_EQ(v, 0);
    };
    const float origin[6] = {0, 0, 0, 0, 0, 0};
    // At the centre there is no direction to move along, so position and angles must all stay
    // zero.
    move(kMoveSpherical, origin, {1, 1, 1});
    for (float v : b.eye) EXPECT_EQ(v, 0);
    // only angles: the position stays, the angles change
    const float away[6] = {-6, -10, 8, 0, 0, 0};
    move(kMoveSpherical, away, {0, 0, 0, 1, 0, 0});
    EXPECT_EQ(b.eye[0], -6);
    EXPECT_NEAR(b.eye[3], 0.1, 1e-6);
    // out by one step: the distance grows by 10 %, the eye looks at the centre
    move(kMoveSpherical, away, {1, 0, 0});
    // The start lies sqrt(36 + 100 + 64) = sqrt(200) from the centre.
    EXPECT_NEAR(std::hypot(b.eye[0], b.eye[1], b.eye[2]), 1.1 * std::sqrt(200), 1e-4);
    EXPECT_NEAR(b.eye[3], std::atan2(10 * 1.1, 6 * 1.1), 1e-4);
    const float onAxis[6] = {0, 0, 5, 0, 0, 0};
    // On the z axis the radius is zero, and the whole move is dropped, even its z step.
    move(kMoveCylindrical, onAxis, {1, 1, 1});
    EXPECT_EQ(b.eye[2], 5);
    move(kMoveCylindrical, away, {0, 0, 1});
    EXPECT_NEAR(b.eye[2], 8.1, 1e-5);
    move(kMoveCartesian, away, {1, -1, 1});
    EXPECT_NEAR(b.eye[0], -5.9, 1e-5);
    EXPECT_NEAR(b.eye[1], -10.1, 1e-5);
}

// Each record is a name count, the minimum and maximum depth, then the names. The last case
// announces three names but holds one, so it yields 0.
TEST(Camera, NearestHit) {
    const unsigned none = 0xFFFFFFFFu;
    const struct {
        std::vector<unsigned> buffer;
        int hits, name;
    } cases[] = {
        {{}, 0, 0},
        {{1, 50, 60, 7}, 1, 7},
        {{1, 50, 60, 7, 1, 40, 90, 9}, 2, 9},                    // the nearer minimum wins
        {{1, 10, 60, none, 1, 40, 90, 9}, 2, 9},                 // a -1 name is never picked
        {{2, 0x90000000u, 1, 3, 4, 1, 0x10000000u, 1, 5}, 2, 5}, // unsigned comparison
        {{1, 50, 60, 7, 1, 40, 90, 9}, 1, 7},                    // only the reported hits
        {{3, 5, 6, 1}, 1, 0},                                    // a record past the buffer
    };
    for (const auto& c : cases)
        EXPECT_EQ(OglBase::NearestHitName(c.buffer.data(), int(c.buffer.size()), c.hits), c.name);
}

// The plane is z = 1. The flat ray stays at z = 5 and never meets it; the other drops 2 for each 1
// in x, so falling 4 gives x = 2, beyond its second point.
TEST(Camera, PlaneSeenEdgeOn) {
    OglBase b;
    const float n[3] = {0, 0, 1}, p[3] = {0, 0, 1};
    const double from[3] = {0, 0, 5}, flat[3] = {1, 0, 5}, down[3] = {1, 0, 3};
    float hit[3];
    EXPECT_FALSE(b.IntersectPlane(n, p, from, flat, hit));
    ASSERT_TRUE(b.IntersectPlane(n, p, from, down, hit));
    EXPECT_FLOAT_EQ(hit[0], 2);
    EXPECT_FLOAT_EQ(hit[2], 1);
}
