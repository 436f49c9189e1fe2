// Radiation patterns, directions, ears, paths and the slot array of the scene.
#include "QSAapp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(SceneModel, RadiationGains) {
    struct Case {
        std::vector<float> dB;
        double angle, gain;
    } cases[] = {
        {{}, 1.0, 1.0},
        {{6}, 0, 1.995},
        {{6}, kPi, 0.501},
        {{6}, kPi / 2, 1.248},
        {{0, -6, -12}, 0, 1.0},
        {{0, -6, -12}, kPi / 2, 0.501},
        {{0, -6, -12}, kPi, 0.251},
        {{0, -6, -12}, kPi / 4, 0.75},
        {{0, -6}, kPi, 0.501},
        {{-130}, 0, 0.0}, // at or below -120 dB: silent, and its back is 0 too
        {{-130}, kPi, 0.0},
    };
    for (const auto& c : cases) {
        radiation r;
        ASSERT_TRUE(r.SetPatternDb(int(c.dB.size()), c.dB.data()));
        EXPECT_NEAR(r.Gain(c.angle), c.gain, 2e-3) << c.dB.size() << " at " << c.angle;
    }
    radiation r;
    float v[2] = {1, 2};
    r.SetPattern(2, v);
    EXPECT_TRUE(r.SetPattern(0, nullptr));
    EXPECT_EQ(r.Gain(1), 1.0);
}

TEST(SceneModel, DirectionsAndEars) {
    soundsrc s("s");
    const float down[3] = {0, 0, -1};
    s.SetDirection(down);
    EXPECT_NEAR(s.pose[4], kPi / 2, 1e-6);
    EXPECT_EQ(s.pose[3], 0);
    EXPECT_EQ(s.pose[5], 0);
    const float zero[3] = {0, 0, 0};
    s.pose[3] = 1;
    s.SetDirection(zero);
    EXPECT_EQ(s.pose[3], 0);
    // the radiation direction follows only with a pattern
    const float pose[6] = {0, 0, 0, float(kPi / 2), 0, 0};
    s.SetPose(pose);
    EXPECT_EQ(s.radiationDirection[0], 1);
    const float g[1] = {0};
    s.pattern.SetPatternDb(1, g);
    s.SetPose(pose);
    EXPECT_NEAR(s.radiationDirection[1], 1, 1e-6);

    listener l("l");
    l.SIZ = 0.1f;
    const float turned[6] = {0, 0, 0, float(kPi / 2), 0.7f, 0};
    l.SetPose(turned); // pitch does not enter
    EXPECT_NEAR(l.leftEar[0], -0.1, 1e-6);
    EXPECT_NEAR(l.rightEar[0], 0.1, 1e-6);
    EXPECT_NEAR(l.leftEar[1], 0, 1e-6);
}

TEST(SceneModel, PathGainsAndOrder) {
    QSAapp scene(1, 2);
    auto* l = new listener("l");
    l->SIZ = 0;
    l->SetPose(std::array<float, 6>{}.data());
    scene.AddHead(l, 0);
    auto* near = new soundsrc("near");
    const float at2[6] = {2, 0, 0, 0, 0, 0};
    near->SetPose(at2);
    auto* far = new soundsrc("far");
    const float at4[6] = {0, 4, 0, 0, 0, 0};
    far->SetPose(at4);
    scene.AddSource(far, 0);
    scene.AddSource(near, 1);
    ASSERT_EQ(scene.paths.size(), 2u);
    EXPECT_EQ(scene.paths[0]->source, near);                     // newest first
    scene.paths[0]->source = far, scene.paths[1]->source = near; // sorting must restore it
    scene.UpdateAll();
    EXPECT_EQ(scene.paths[0]->source, near);
    EXPECT_NEAR(scene.paths[0]->leftDistance, std::pow(2.0, -0.8), 1e-5);
    EXPECT_NEAR(scene.paths[0]->pathGain, 0.574, 1e-3);
    EXPECT_EQ(scene.paths[0]->leftLevel, int(32767 * std::pow(2.0, -0.8)));
    EXPECT_EQ(scene.changeCounter, 0);

    // a source at the listener: the distance floor, levels clamped
    const float at0[6] = {0, 0, 0, 0, 0, 0};
    near->SetPose(at0);
    scene.UpdateAll();
    EXPECT_EQ(scene.paths[0]->leftLevel, 32767);
    EXPECT_EQ(scene.paths[0]->unit[0], 1.0f);
}

TEST(SceneModel, SlotArray) {
    tArray<QSAobj> a(3);
    EXPECT_EQ(a.LeadingCount(), 0);
    a.At(0) = new barrier("w0");
    a.At(2) = new barrier("w2");
    EXPECT_EQ(a.LeadingCount(), 1);
    EXPECT_EQ(a.At(7), nullptr);
    barrier lost("lost");
    a.At(-1) = &lost; // the shared empty slot keeps nothing
    EXPECT_EQ(a.At(-1), nullptr);
    EXPECT_EQ(a.Append(nullptr), 4);
    delete a.At(2);
    a.At(2) = nullptr;
    a.Resize(2);
    EXPECT_EQ(a.Count(), 2);
    delete a.At(0);
    a.At(0) = nullptr;
    a.DeleteAll();
    a.Allocate(0);
    EXPECT_EQ(a.Count(), 2);
}

// Appending grows the block geometrically: few reallocations and bounded spare room, with the
// slots and their order kept.
TEST(SceneModel, SlotArrayGrowsGeometrically) {
    tArray<QSAobj> a;
    barrier wall("w");
    constexpr int kAppends = 100000;
    int reallocations = 0;
    for (int i = 0; i < kAppends; ++i) {
        const int before = a.Capacity();
        ASSERT_EQ(a.Append(i % 7 ? &wall : nullptr), i + 1);
        if (a.Capacity() != before) ++reallocations;
    }
    EXPECT_LE(reallocations, 20);
    EXPECT_LE(a.Capacity(), 2 * kAppends);
    EXPECT_EQ(a.Count(), kAppends);
    EXPECT_EQ(a.Get(7), nullptr);
    EXPECT_EQ(a.Get(8), &wall);
    // shrinking empties the dropped slots, growing again brings them back empty
    a.Resize(5);
    EXPECT_EQ(a.Count(), 5);
    a.Resize(10);
    EXPECT_EQ(a.Get(8), nullptr);
    a.Resize(0);
    EXPECT_EQ(a.Capacity(), 0);
}
