// The trajectory simulator: units, the orbit's step, the mask rules, the keyboard sensor.
#include "VkTrakTraject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Frames without the real pauses: every wait is cut short as by a stop request.
struct FastSimulator : VkTrakTraject {
    FastSimulator() {
        SetStopCheck([](int) { return true; });
        Open(1, 115200);
        Boot(0);
    }
};

TEST(Simulator, OrbitRadiusFollowsTheUnits) {
    struct Case {
        unsigned units;
        float radius, height;
    } cases[] = {{1, 80, 20}, {3, 0.8f, 0.2f}, {0, 31.496f, 7.874f}};
    for (const auto& c : cases) {
        FastSimulator sim;
        sim.SetUnits(c.units);
        ASSERT_EQ(sim.Read(nullptr) & 1, 1);
        const vctr6& v = *sim.VectorOf(0);
        const double p = kPi / 720;
        EXPECT_NEAR(std::hypot(v.x, v.y), c.radius, c.radius * 1e-4);
        EXPECT_NEAR(v.z, c.height * std::cos(p), c.radius * 1e-4);
    }
}

TEST(Simulator, HalfTurnAfter720Frames) {
    FastSimulator sim;
    sim.SetUnits(3);
    for (int i = 0; i < 720; ++i) sim.Read(nullptr);
    const vctr6& v = *sim.VectorOf(0);
    EXPECT_NEAR(v.x, -0.8, 1e-4); // p = pi
    EXPECT_NEAR(v.y, 0.0, 1e-4);
}

TEST(Simulator, MaskComponentsAndHelp) {
    FastSimulator sim;
    EXPECT_EQ(sim.SetStationMask(0xFF, 4), 0xFu);
    EXPECT_TRUE(sim.Components() & 0x8000);
    EXPECT_EQ(sim.SetStationMask(0x7, 0), 0x7u);
    EXPECT_FALSE(sim.Components() & 0x8000);
    EXPECT_EQ(sim.StatusLine(-3), sim.StatusLine(0));
    EXPECT_EQ(sim.StatusLine(5), nullptr);
    EXPECT_EQ(sim.Rate(), 20); // 60 over three stations
    EXPECT_EQ(sim.DeviceCode(), 8);
    EXPECT_STREQ(sim.Name(), "VkTrakTraject");
}

TEST(Simulator, KeyboardSensorKeysAndEditor) {
    FastSimulator sim;
    sim.SetStationMask(0x8, 0);
    testing::internal::CaptureStdout();
    // Routing: arrows and editor keys go to the sensor, Esc and unknown extended keys do not
    EXPECT_FALSE(sim.TakeConsoleKey(27));
    EXPECT_FALSE(sim.TakeConsoleKey(kExtendedKey + 59)); // F1
    EXPECT_FALSE(sim.TakeConsoleKey('?'));
    EXPECT_TRUE(sim.TakeConsoleKey(kExtendedKey + 72)); // Up
    EXPECT_EQ(sim.Read(nullptr), 0x8);
    EXPECT_FLOAT_EQ(sim.VectorOf(3)->x, 1.0f);
    for (int key : {'V', '1', '0', ',', '2', '0', ',', '3', '0', ';', '9', '0', ',', '0', ',', '0'})
        EXPECT_TRUE(sim.TakeConsoleKey(key));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sim.Read(nullptr), 0) << i; // editing, not produced
    EXPECT_TRUE(sim.TakeConsoleKey(13));
    EXPECT_EQ(sim.Read(nullptr), 0x8);
    const vctr6& v = *sim.VectorOf(3);
    EXPECT_FLOAT_EQ(v.x, 10);
    EXPECT_FLOAT_EQ(v.y, 20);
    EXPECT_FLOAT_EQ(v.z, 30);
    EXPECT_NEAR(v.yaw, kPi / 2, 1e-6);
    EXPECT_EQ(sim.EditField(), 0);
    // The edit text keeps at most 31 characters
    sim.PushKey('X');
    for (int i = 0; i < 40; ++i) sim.PushKey('7');
    for (int i = 0; i < 41; ++i) sim.Read(nullptr);
    EXPECT_EQ(std::string(sim.EditText()), std::string(31, '7'));
    testing::internal::GetCapturedStdout();
}

} // namespace
