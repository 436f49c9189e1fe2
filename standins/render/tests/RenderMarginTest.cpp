// The margin before a device cycle, on times the test gives: it follows the render times of
// recent runs, not a block's time, and backs off after the device ran short.
#include "RenderMargin.h"

#include <gtest/gtest.h>

namespace {

using vkrender::RenderMargin;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kBlock256Ns = 5'333'333; // one 256-frame block at 48 kHz

// Runs of `took` nanoseconds each, `runs` times, one cycle (5.33 ms) apart.
void runs(RenderMargin& m, int64_t took, int count, int64_t& now) {
    for (int i = 0; i < count; ++i) {
        m.RunStarted(now);
        m.RunStarted(now + took / 2); // inside a run: no new start
        m.RunEnded(now + took);
        now += kBlock256Ns;
    }
}

TEST(RenderMargin, LearnsTwiceTheRenderTimeWellBelowABlock) {
    struct Case {
        int64_t took;
        int64_t settled; // after many runs
    } cases[] = {
        {400'000, kMs + 800'000},         // light scene: 1.8 ms, a third of a block
        {0, RenderMargin::kMinNs},        // nothing to render: the floor
        {3 * kMs, 7 * kMs},               // a heavy scene: more than a block
        {40 * kMs, RenderMargin::kMaxNs}, // capped
    };
    for (const Case& c : cases) {
        RenderMargin m;
        int64_t now = 1'000'000'000;
        runs(m, c.took, 2000, now);
        EXPECT_NEAR(double(m.Ns()), double(c.settled), 50'000.0) << c.took;
    }
    RenderMargin light;
    int64_t now = 1'000'000'000;
    runs(light, 400'000, 2000, now);
    EXPECT_LT(light.Ns(), kBlock256Ns * 3 / 5);
}

TEST(RenderMargin, OneSlowRunRaisesItAtOnceAndItFadesSlowly) {
    RenderMargin m;
    int64_t now = 1'000'000'000;
    runs(m, 400'000, 2000, now);
    runs(m, 4 * kMs, 1, now);
    EXPECT_EQ(m.Ns(), RenderMargin::kMinNs + 8 * kMs);
    runs(m, 400'000, 10, now);
    EXPECT_GT(m.Ns(), RenderMargin::kMinNs + 7 * kMs); // a few fast runs do not forget it
    runs(m, 400'000, 3000, now);
    EXPECT_NEAR(double(m.Ns()), double(RenderMargin::kMinNs + 800'000), 50'000.0);
}

TEST(RenderMargin, ShortCyclesDoubleItUpToTheCapButNotInsideARun) {
    RenderMargin m;
    EXPECT_EQ(m.Ns(), RenderMargin::kStartNs);
    m.Late();
    EXPECT_EQ(m.Ns(), 2 * RenderMargin::kStartNs);
    m.RunStarted(10);
    m.Late(); // the run under way is already late: it counts once
    EXPECT_EQ(m.Ns(), 2 * RenderMargin::kStartNs);
    m.RunEnded(10 + kMs);
    for (int i = 0; i < 10; ++i) m.Late();
    EXPECT_EQ(m.Ns(), RenderMargin::kMaxNs);
    // an end without a start, or a clock that went back, changes nothing odd
    RenderMargin odd;
    odd.RunEnded(5);
    EXPECT_EQ(odd.Ns(), RenderMargin::kStartNs);
    odd.RunStarted(100 * kMs);
    odd.RunEnded(50 * kMs);
    EXPECT_GE(odd.Ns(), RenderMargin::kMinNs);
    EXPECT_LE(odd.Ns(), RenderMargin::kStartNs);
}

// A device that catches up after a late cycle starts the next one before the time it gave: the
// render starts that much earlier too, for a while.
TEST(RenderMargin, CyclesComingEarlyWidenItAndFadeAway) {
    RenderMargin m;
    int64_t now = 1'000'000'000;
    runs(m, 400'000, 2000, now);
    const int64_t learned = m.Ns();
    m.CycleEarly(-3 * kMs); // late cycles ask for nothing
    m.CycleEarly(0);
    EXPECT_EQ(m.Ns(), learned);
    m.CycleEarly(1'200'000);
    EXPECT_EQ(m.Ns(), learned + 1'200'000);
    m.CycleEarly(500'000); // a smaller one keeps the larger
    EXPECT_GT(m.Ns(), learned + 1'100'000);
    m.CycleEarly(10 * RenderMargin::kMaxNs); // a restart, not jitter
    EXPECT_LT(m.Ns(), learned + 1'300'000);
    for (int i = 0; i < 3000; ++i) m.CycleEarly(0);
    EXPECT_LT(m.Ns(), learned + 10'000);
    m.CycleEarly(RenderMargin::kMaxNs);
    EXPECT_EQ(m.Ns(), RenderMargin::kMaxNs); // capped as a whole
}

} // namespace
