/*
 * Exercises the timer through real waits: auto and manual reset, sharing by name, and the end of a
 * named timer with its last holder. Waits expected to fail are short, and those expected to
 * succeed have a generous limit.
 */
#include "platform/WaitableTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vk::WaitableTimer;

TEST(WaitableTimer, AutoResetWakesOncePerExpiryAndSharesByName) {
    auto timer = WaitableTimer::Create(false, "engine-timer-test");
    ASSERT_NE(timer, nullptr);
    // The name decides, so asking for manual reset here still returns the existing auto-reset
    // timer.
    EXPECT_EQ(WaitableTimer::Create(true, "engine-timer-test"), timer);
    EXPECT_NE(WaitableTimer::Create(false, "other-timer"), timer);
    EXPECT_NE(WaitableTimer::Create(false), WaitableTimer::Create(false));

    EXPECT_FALSE(timer->Wait(10)); // never set
    ASSERT_TRUE(timer->Set(0, 0)); // once, at once
    uint64_t n = 0;
    EXPECT_TRUE(timer->Wait(1000, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_FALSE(timer->Wait(10)); // the wake reset it

    // With a 1 ms period, about 20 expiries gather during the sleep. One Wait takes them all and
    // reports their number in n.
    ASSERT_TRUE(timer->Set(0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(timer->Wait(1000, &n));
    EXPECT_GT(n, 1u); // the periods that piled up are one wake
    EXPECT_TRUE(timer->Cancel());
    EXPECT_FALSE(timer->Wait(10));
}

TEST(WaitableTimer, ManualResetStaysSignalledUntilSet) {
    auto timer = WaitableTimer::Create(true);
    ASSERT_TRUE(timer->Set(0, 0));
    EXPECT_TRUE(timer->Wait(1000));
    EXPECT_TRUE(timer->Wait(0));
    // Setting again clears the signal, and the new due time is a minute away.
    ASSERT_TRUE(timer->Set(60000, 0));
    EXPECT_FALSE(timer->Wait(10));
}

TEST(WaitableTimer, NamedTimerEndsWithItsLastHolder) {
    WaitableTimer* first = nullptr;
    {
        auto a = WaitableTimer::Create(false, "short-lived");
        first = a.get();
        ASSERT_TRUE(a->Set(0, 5));
        // two waiters on one auto-reset timer: each expiry goes to one of them
        std::atomic<int> wakes{0};
        std::thread other([&] {
            // While a is alive this returns the same timer. A separate one would be unset and its
            // three waits would fail, leaving the total at 3 instead of 6.
            auto b = WaitableTimer::Create(false, "short-lived");
            for (int i = 0; i < 3; ++i) wakes += b->Wait(1000) ? 1 : 0;
        });
        for (int i = 0; i < 3; ++i) wakes += a->Wait(1000) ? 1 : 0;
        other.join();
        EXPECT_EQ(wakes.load(), 6);
    }
    auto again = WaitableTimer::Create(false, "short-lived");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->Wait(10)); // a fresh, unset timer
    (void)first;
}
