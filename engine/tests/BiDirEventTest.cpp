/*
 * Checks an event with two opposite sides: Wait passes while it is set, WaitReverse while it is
 * reset. The tests use a timeout of 0 to probe a side and -1 to block until another thread changes
 * it.
 */
#include "BiDirEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(BiDirEvent, SidesAreAlwaysOpposite) {
    BiDirEvent e(true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Poll());
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.WaitReverse(0));
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(0));
    EXPECT_TRUE(e.WaitReverse(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.WaitReverse(0));
    BiDirEvent clear(false);
    EXPECT_FALSE(clear.IsSet());
    EXPECT_TRUE(clear.WaitReverse(0));
}

TEST(BiDirEvent, WaitersOfBothSidesWake) {
    BiDirEvent e(true);
    std::atomic<bool> pendingSeen{false};
    std::thread worker([&] {
        // wait for work (the reverse side), then report idle again
        ASSERT_TRUE(e.WaitReverse(-1));
        pendingSeen = true;
        e.Set();
    });
    // The reset has to come before the wait: the event starts out set, so waiting first would
    // return before the worker had run.
    e.Reset();
    ASSERT_TRUE(e.Wait(-1));
    worker.join();
    EXPECT_TRUE(pendingSeen.load());
}

} // namespace
