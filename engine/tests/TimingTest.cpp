/*
 * Exercises the timer, clock, event and exchange primitives with gtest. The timer tests mostly
 * drive a manual clock, so each expected count and interval follows exactly from the nanoseconds
 * advanced, and no test sleeps. The event tests first poll with Wait(0) on one thread, then
 * release blocked threads and count how many got through. The exchange test checks the sum of the
 * values swapped through one shared cell by four threads.
 */
#include "AtomicExchange.h"
#include "VkPerfTest.h"
#include "platform/Event.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The clock runs at 1000000000 counts per second from 5000, so one count is one nanosecond. Two
// steps of 10 ms give an interval of 0.01 s, a rate of 100 per second and 0.02 s sampled.
TEST(VkPerfTest, SamplesOnAManualClock) {
    vk::ManualMonotonicClock clock(1000000000, 5000);
    VkPerfTest timer(clock);
    EXPECT_TRUE(timer.Valid());
    EXPECT_EQ(timer.StartCount(), 5000);
    EXPECT_EQ(timer.CurrentCount(), 5000);
    clock.AdvanceNs(10000000);
    ASSERT_TRUE(timer.Sample());
    clock.AdvanceNs(10000000);
    ASSERT_TRUE(timer.Sample());
    EXPECT_NEAR(timer.Interval(), 0.01, 1e-12);
    EXPECT_NEAR(timer.Rate(), 100, 1e-9);
    EXPECT_NEAR(timer.SampledElapsed(), 0.02, 1e-12);
    EXPECT_EQ(timer.Samples(), 2);
    // The previous count is the reading of the first sample, one 10 ms step after the start.
    EXPECT_EQ(timer.PreviousCount(), 5000 + 10000000);
    clock.AdvanceNs(5000000);
    EXPECT_NEAR(timer.Elapsed(), 0.025, 1e-12);
    EXPECT_NEAR(timer.SampledElapsed(), 0.02, 1e-12) << "Elapsed does not sample";

    ASSERT_TRUE(timer.Mark());
    EXPECT_EQ(timer.CurrentCount(), 5000 + 25000000);
    clock.AdvanceNs(1000000);
    ASSERT_TRUE(timer.Sample());
    // The last sample was at 20 ms, the mark at 25 ms and this sample at 26 ms, so the interval is
    // 1 ms and not 6 ms.
    EXPECT_NEAR(timer.Interval(), 0.001, 1e-12) << "measured from the mark";

    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(timer.Samples(), 0);
    EXPECT_EQ(timer.Rate(), 0);
    EXPECT_EQ(timer.StartCount(), 5000 + 26000000);
}

TEST(VkPerfTest, OtherFrequencies) {
    vk::ManualMonotonicClock clock(3579545); // an old counter rate
    VkPerfTest timer(clock);
    EXPECT_DOUBLE_EQ(timer.SecondsPerCount(), 1.0 / 3579545);
    // Integer division gives 1789772 counts, half a count short of half a second. The error is
    // about 1.4e-7 s, inside the tolerance of 1e-6.
    clock.Advance(3579545 / 2);
    ASSERT_TRUE(timer.Sample());
    EXPECT_NEAR(timer.Interval(), 0.5, 1e-6);
}

TEST(VkPerfTest, StartFromAnotherTimer) {
    vk::ManualMonotonicClock clock;
    VkPerfTest first(clock);
    clock.AdvanceNs(40000000);
    VkPerfTest second(clock);
    // second was made 40 ms after first; taking over the start count of first makes those 40 ms
    // part of its elapsed time and of its first interval.
    ASSERT_TRUE(second.StartFrom(first));
    EXPECT_EQ(second.StartCount(), first.StartCount());
    EXPECT_EQ(second.CurrentCount(), first.StartCount());
    EXPECT_NEAR(second.Elapsed(), 0.04, 1e-12);
    ASSERT_TRUE(second.Sample());
    EXPECT_NEAR(second.Interval(), 0.04, 1e-12);
}

TEST(VkPerfTest, Failures) {
    vk::ManualMonotonicClock zero(0);
    VkPerfTest noFrequency(zero);
    EXPECT_FALSE(noFrequency.Valid());
    EXPECT_FALSE(noFrequency.Start());
    EXPECT_FALSE(noFrequency.Sample());
    EXPECT_FALSE(noFrequency.StartFrom(noFrequency));
    EXPECT_EQ(noFrequency.Elapsed(), 0);

    vk::ManualMonotonicClock clock;
    VkPerfTest timer(clock);
    clock.SetFailing(true);
    EXPECT_FALSE(timer.Sample());
    EXPECT_FALSE(timer.Mark());
    EXPECT_EQ(timer.Elapsed(), 0);
    // A failed Start leaves the timer invalid, and a clock that works again does not revive it
    // until Start succeeds.
    EXPECT_FALSE(timer.Start());
    EXPECT_FALSE(timer.Valid());
    clock.SetFailing(false);
    EXPECT_FALSE(timer.Sample()) << "not valid until started again";
    EXPECT_TRUE(timer.Start());
    EXPECT_TRUE(timer.Sample());
}

TEST(MonotonicClock, SystemClockCountsNanosecondsForward) {
    const vk::MonotonicClock& clock = vk::SystemMonotonicClock();
    EXPECT_EQ(clock.Frequency(), 1000000000);
    int64_t a = 0, b = 0;
    ASSERT_TRUE(clock.Read(a));
    ASSERT_TRUE(clock.Read(b));
    // Two reads in a row may give the same count, so equality has to pass.
    EXPECT_GE(b, a);
    VkPerfTest timer; // on the system clock
    EXPECT_TRUE(timer.Valid());
    EXPECT_GE(timer.Elapsed(), 0);
}

TEST(Event, ManualAndAutoReset) {
    // The first argument selects manual reset, the second the initial state. Wait(0) polls without
    // blocking.
    vk::Event manual(true, false);
    EXPECT_FALSE(manual.IsSet());
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0)) << "stays set";
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    vk::Event automatic(false, true);
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0)) << "taken by the first wait";
}

TEST(Event, SetWakesEveryWaiterOfAManualEvent) {
    vk::Event event(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(-1)) ++woken;
        });
    // Set may run before some threads reach Wait; they still pass, because a manual event stays
    // set.
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    vk::Event event(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait(-1);
            ++woken;
        });
    for (int i = 0; i < 3; ++i) event.Set();
    // each Set may be taken before the next: keep setting until all have passed
    while (woken.load() < 3) {
        event.Set();
        std::this_thread::yield();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(AtomicExchange, SwapsAndReturnsThePrevious) {
    int32_t cell = 7;
    const int32_t value = 11;
    EXPECT_EQ(AtomicExchange(&cell, &value), 7);
    EXPECT_EQ(cell, 11);
    // exchanges from many threads lose no value: every value taken out exactly once
    int32_t shared = 0;
    // Each value put in is either taken out by a later exchange or left in the cell at the end,
    // and the initial 0 adds nothing. Both sides should therefore come to 101998000.
    std::atomic<int64_t> taken{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                const int32_t mine = t * 10000 + i;
                taken += AtomicExchange(&shared, &mine);
            }
        });
    for (auto& t : threads) t.join();
    int64_t all = 0;
    for (int t = 1; t <= 4; ++t)
        for (int i = 0; i < 1000; ++i) all += t * 10000 + i;
    EXPECT_EQ(taken.load() + std::atomic_ref<int32_t>(shared).load(), all);
}

} // namespace
