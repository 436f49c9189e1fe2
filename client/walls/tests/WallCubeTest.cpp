// The cube page: the cube made from one pose and size, the walls followed when one of them is
// moved elsewhere, the mutes and the gain of all six, and cube mode lost with the walls.
#include "AttributeIds.h"
#include "WallPagesFixture.h"

#include <cmath>

using namespace walltest;

namespace {

constexpr float kHalfPi = float(M_PI / 2);

TEST_F(WallPages, CubeEnableMakesAFourMetreCubeInTheEngineUnits) {
    struct Case {
        int units;
        float side;
    };
    for (const Case c : {Case{4, 4.0f}, Case{3, 400.0f}}) {
        SCOPED_TRACE(c.units);
        TearDown();
        SetUp();
        Start(c.units);
        ShowCube();
        ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
        EXPECT_TRUE(cube->CubeOn());
        EXPECT_EQ(Int(0, vkattr::NumWalls), 6);
        EXPECT_EQ(Int(0, vkattr::WallsInCubeMode), 1);
        const float s = c.side;
        struct Wall {
            float x, y, z, yaw, pitch;
        };
        const Wall want[6] = {
            {0, 0, 0, 0, -kHalfPi},
            {0, 0, s, 0, kHalfPi},
            {s / 2, 0, s / 2, float(M_PI), 0},
            {-s / 2, 0, s / 2, 0, 0},
            {0, -s / 2, s / 2, kHalfPi, 0},
            {0, s / 2, s / 2, -kHalfPi, 0},
        };
        for (int i = 0; i < 6; ++i) {
            const vctr6 p = Pose(i);
            EXPECT_NEAR(p.x, want[i].x, 1e-3 * s) << i;
            EXPECT_NEAR(p.y, want[i].y, 1e-3 * s) << i;
            EXPECT_NEAR(p.z, want[i].z, 1e-3 * s) << i;
            EXPECT_NEAR(std::fabs(p.pitch), std::fabs(want[i].pitch), 1e-4) << i;
            if (std::fabs(want[i].pitch) < 1) {
                EXPECT_NEAR(std::cos(p.yaw - want[i].yaw), 1, 1e-4) << i;
            }
        }
        EXPECT_NEAR(Pose(0).pitch, -kHalfPi, 1e-4);
        EXPECT_NEAR(cube->Spinner(IdcCubeLength).Value(), s, 1e-2);
        EXPECT_TRUE(cube->Spinner(IdcCubeX).IsEnabled());
        EXPECT_FALSE(cube->Spinner(IdcRotYawFirst).IsEnabled()); // the floor's rotation
    }
}

TEST_F(WallPages, CubeSpinnersPlaceAllSixWalls) {
    Start(4);
    ShowCube();
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    TypeInto(cube->Spinner(IdcCubeX), "1");
    TypeInto(cube->Spinner(IdcCubeHeight), "3");
    EXPECT_NEAR(Pose(0).x, 1, 1e-4);
    EXPECT_NEAR(Pose(1).z, 3, 1e-4);   // ceiling
    EXPECT_NEAR(Pose(2).x, 3, 1e-4);   // north: 1 + 4/2
    EXPECT_NEAR(Pose(4).z, 1.5, 1e-4); // east: half the height
    TypeInto(cube->Spinner(IdcCubeYaw), "90");
    EXPECT_NEAR(Pose(2).x, 1, 1e-4);
    EXPECT_NEAR(Pose(2).y, 2, 1e-4); // north now lies along +y
    // The spinners don't refresh: the page shows what it wrote, and a refresh keeps it.
    cube->RefreshFromEngine();
    EXPECT_TRUE(cube->CubeOn());
    EXPECT_NEAR(cube->Spinner(IdcCubeYaw).Value(), 90, 1e-3);
    EXPECT_NEAR(cube->Spinner(IdcCubeHeight).Value(), 3, 1e-3);
}

TEST_F(WallPages, CubeFollowsAWallMovedElsewhere) {
    Start(4);
    ShowCube();
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));

    // Only the floor moved: the whole cube goes with it, same size.
    vctr6 floor = Pose(0);
    floor.x += 2, floor.z += 1;
    SetPose(0, floor);
    cube->RefreshFromEngine();
    EXPECT_NEAR(cube->CubePose().x, 2, 1e-4);
    EXPECT_NEAR(cube->CubePose().z, 1, 1e-4);
    EXPECT_NEAR(cube->Size().x, 4, 1e-4);
    EXPECT_NEAR(Pose(1).z, 5, 1e-4);
    EXPECT_NEAR(Pose(2).x, 4, 1e-4);

    // The north wall one unit outward: a longer room whose centre moved half a unit.
    vctr6 north = Pose(2);
    north.x += 1;
    SetPose(2, north);
    cube->RefreshFromEngine();
    EXPECT_NEAR(cube->Size().x, 5, 1e-4);
    EXPECT_NEAR(cube->Size().y, 4, 1e-4);
    EXPECT_NEAR(cube->CubePose().x, 2.5, 1e-4);
    EXPECT_NEAR(Pose(3).x, 0, 1e-4); // south stays where it was
    EXPECT_NEAR(cube->Spinner(IdcCubeLength).Value(), 5, 1e-3);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(cube->Rotation(k).yaw, 0, 1e-4) << k;
        EXPECT_NEAR(cube->Rotation(k).pitch, 0, 1e-4) << k;
    }

    // A turned wall comes back as that wall's rotation.
    vctr6 west = Pose(5);
    west.yaw += 0.2f;
    SetPose(5, west);
    cube->RefreshFromEngine();
    EXPECT_NEAR(cube->Rotation(5).yaw, 0.2, 1e-4);
    EXPECT_NEAR(cube->Spinner(IdcRotYawFirst + 5).Value(), 0.2 * 57.29577951308232, 1e-2);
}

TEST_F(WallPages, ASheetOpenedAgainDerivesTheSameCubeFromTheWalls) {
    Start(4);
    ShowCube();
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    TypeInto(cube->Spinner(IdcCubeX), "1");
    TypeInto(cube->Spinner(IdcCubeWidth), "6");
    TypeInto(cube->Spinner(IdcCubeYaw), "30");
    TypeInto(cube->Spinner(IdcCubeRoll), "5");
    TypeInto(cube->Spinner(IdcRotYawFirst + 2), "10"); // north
    TypeInto(cube->Spinner(RotPitchId(1)), "-8");      // ceiling
    vctr6 before[6];
    for (int i = 0; i < 6; ++i) before[i] = Pose(i);

    // A new page starts from nothing and finds the cube in the engine's walls.
    sheet.reset();
    cube = std::make_unique<WallCubeProp>(engine.get());
    list = std::make_unique<WallMainProps>(engine.get());
    sheet = std::make_unique<vkui::PropertySheet>(
        "Wall Properties", std::vector<vkui::PropertyPage*>{list.get(), cube.get()});
    ASSERT_TRUE(sheet->Create());
    ShowCube();
    EXPECT_TRUE(cube->CubeOn());
    EXPECT_NEAR(cube->Size().x, 4, 1e-3);
    EXPECT_NEAR(cube->Size().y, 6, 1e-3);
    EXPECT_NEAR(cube->Size().z, 4, 1e-3);
    EXPECT_NEAR(cube->CubePose().x, 1, 1e-3);
    EXPECT_NEAR(cube->CubePose().yaw, 30 * M_PI / 180, 1e-4);
    EXPECT_NEAR(cube->CubePose().roll, 5 * M_PI / 180, 1e-4);
    EXPECT_NEAR(cube->Rotation(2).yaw, 10 * M_PI / 180, 1e-4);
    EXPECT_NEAR(cube->Rotation(1).pitch, -8 * M_PI / 180, 1e-4);
    EXPECT_NEAR(cube->Spinner(IdcCubeYaw).Value(), 30, 1e-2);
    for (int i = 0; i < 6; ++i) {
        const vctr6 p = Pose(i);
        EXPECT_NEAR(p.x, before[i].x, 1e-4) << i;
        EXPECT_NEAR(p.y, before[i].y, 1e-4) << i;
        EXPECT_NEAR(p.z, before[i].z, 1e-4) << i;
        EXPECT_TRUE(p.Angles().IsNear(before[i].Angles(), 1e-4f)) << i;
    }
}

TEST_F(WallPages, CubeMutesAndGainReachAllSixWalls) {
    Start(4);
    ShowCube();
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    ASSERT_TRUE(cube->UserClick(IdcNoWalls));
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Int(k, vkattr::WallMute), 1) << k;
        EXPECT_EQ(cube->IsChecked(IdcWallEnableFirst + k), 0) << k;
    }
    ASSERT_TRUE(cube->UserClick(IdcWallEnableFirst + 3));
    EXPECT_EQ(Int(3, vkattr::WallMute), 0);
    EXPECT_EQ(Int(2, vkattr::WallMute), 1);
    ASSERT_TRUE(cube->UserClick(IdcAllWalls));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Int(k, vkattr::WallMute), 0) << k;

    ASSERT_TRUE(cube->UserSelect(IdcCubeGain, 40));
    const float gain = cube->Gain().GetValue();
    EXPECT_NE(gain, 0.0f);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(Float(k, vkattr::WallAmplitude), gain, 1e-4) << k;
    // The slider shows the mean of the six walls.
    SetInt(0, vkattr::WallMute, 0);
    {
        CritSecLock lock(engine->GetLock());
        engine->SetFloat(0, vkattr::WallAmplitude, gain - 6);
    }
    cube->RefreshFromEngine();
    EXPECT_NEAR(cube->Gain().GetValue(), gain - 1, 0.6);
}

TEST_F(WallPages, CubeModeEndsWithTheWallsAndWhenTurnedOff) {
    Start(4);
    ShowCube();
    EXPECT_FALSE(cube->At(IdcNoWalls).Enabled());
    ASSERT_TRUE(cube->UserClick(IdcNoWalls) == false); // disabled while the cube is off
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    SetInt(0, vkattr::NumWalls, 3); // the wall list page's count
    cube->RefreshFromEngine();
    EXPECT_FALSE(cube->CubeOn());
    EXPECT_EQ(cube->IsChecked(IdcCubeEnable), 0);
    EXPECT_FALSE(cube->Spinner(IdcCubeX).IsEnabled());
    EXPECT_TRUE(cube->At(IdcCubeEnable).Enabled());

    // Turned on again it keeps its size; turned off it removes the walls.
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    EXPECT_TRUE(cube->CubeOn());
    EXPECT_EQ(Int(0, vkattr::NumWalls), 6);
    ASSERT_TRUE(cube->UserClick(IdcCubeEnable));
    EXPECT_EQ(Int(0, vkattr::NumWalls), 0);
    EXPECT_EQ(Int(0, vkattr::WallsInCubeMode), 0);
}

} // namespace
