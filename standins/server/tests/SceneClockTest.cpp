// The event clock, on a clock the test moves.
#include <SceneState.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vkstandin::SceneState;

// The function returned by fn() points back at this object, so it must outlive the SceneState that
// uses it; the test declares it first.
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
    // Setting starts afresh: the earlier 2.5 s no longer count, and -1 + 0.25 gives -0.75.
    s.SetClock(-1.0);
    c.now += 250ms;
    EXPECT_DOUBLE_EQ(s.GetClock(), -0.75);
}

} // namespace
