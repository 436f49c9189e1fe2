// The event clock and the simulated wave play position, on a clock the test moves.
#include <SceneState.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vkstandin::SceneState;
using vkstandin::WaveInfo;

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    SceneState::Clock fn() {
        return [this] { return now; };
    }
};

TEST(SceneClock, RunsInRealTimeFromTheSetValue) {
    FakeClock c;
    SceneState s(c.fn());
    s.SetClock(100.0);
    EXPECT_EQ(s.GetClock(), 100.0);
    c.now += 2500ms;
    EXPECT_DOUBLE_EQ(s.GetClock(), 102.5);
    s.SetClock(-1.0);
    c.now += 250ms;
    EXPECT_DOUBLE_EQ(s.GetClock(), -0.75);
}

TEST(SceneClock, WavePositionLoopsOrStops) {
    FakeClock c;
    SceneState s(c.fn());
    int looped = s.OpenWave("a.wav", 0, 0, false);
    int once = s.OpenWave("b.wav", 0, 22050, false);
    EXPECT_NE(looped, once);
    int loop = 1, no = 0;
    WaveInfo w;
    ASSERT_TRUE(s.ControlWave(looped, 1, vkstandin::WaveCommand::Play, &loop, &w));
    ASSERT_TRUE(s.ControlWave(once, 2, vkstandin::WaveCommand::Play, &no, &w));
    EXPECT_EQ(w.sampleRate, 22050.0f);
    c.now += 12500ms; // waves last ten seconds
    ASSERT_TRUE(s.Wave(looped, &w));
    EXPECT_TRUE(w.playing);
    EXPECT_DOUBLE_EQ(w.position, 2.5);
    EXPECT_EQ(w.loopsDone, 1);
    ASSERT_TRUE(s.Wave(once, &w));
    EXPECT_FALSE(w.playing);
    EXPECT_DOUBLE_EQ(w.position, 10.0);

    ASSERT_TRUE(s.ControlWave(looped, 1, vkstandin::WaveCommand::Pause, nullptr, &w));
    c.now += 3s;
    ASSERT_TRUE(s.Wave(looped, &w));
    EXPECT_DOUBLE_EQ(w.position, 2.5);
    EXPECT_TRUE(w.paused);
    int ms = 4000;
    ASSERT_TRUE(s.ControlWave(looped, 1, vkstandin::WaveCommand::Seek, &ms, &w));
    ASSERT_TRUE(s.ControlWave(looped, 1, vkstandin::WaveCommand::Resume, nullptr, &w));
    c.now += 1s;
    ASSERT_TRUE(s.Wave(looped, &w));
    EXPECT_DOUBLE_EQ(w.position, 5.0);

    EXPECT_TRUE(s.CloseWave(looped));
    EXPECT_FALSE(s.Wave(looped, &w));
    EXPECT_FALSE(s.ControlWave(looped, 1, vkstandin::WaveCommand::Query, nullptr, &w));
    EXPECT_EQ(s.OpenWaves(), 1);
}

} // namespace
