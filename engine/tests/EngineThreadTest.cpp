// The engine's timer thread: ticks measured on a replaceable clock, starts and stops in a row,
// a stop from a thread deep in the engine lock, and ticks racing attribute writes.
#include "CritSecLock.h"
#include "MLEngine.h"
#include "RecordingConnection.h"

#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The settings and the start command go in under one hold of the engine lock, so another thread
// that takes the lock cannot act between them. The result is that of command 136, which starts the
// engine.
bool start(MLEngine& engine, int sources, int periodMs) {
    CritSecLock guard(engine.GetLock());
    engine.SetInt(0, 129, 1);
    engine.SetInt(0, 130, sources);
    engine.SetInt(0, 132, 4);
    engine.SetInt(0, 178, periodMs);
    return engine.Control(0, 136);
}

// Waits (bounded) until the timer thread has run n more ticks.
bool waitTicks(MLEngine& engine, uint64_t n) {
    // The target is relative to the count on entry: at 40 ticks, n = 2 waits for 42. The first of
    // them may have been under way already, so the tests ask for 2 to be sure that a whole tick
    // ran after the call.
    const uint64_t target = engine.TickCount() + n;
    // The limit runs on the real steady clock, so it still expires when the engine has a clock
    // that stands still.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (engine.TickCount() < target)
        if (Clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

TEST(EngineTimer, TicksReceiveTheTimeOfTheClock) {
    RecordingConnection server;
    server.record = false;
    // This clock moves only by AdvanceNs. It is declared before the engine, as the server is, so
    // both outlive it.
    vk::ManualMonotonicClock clock;
    MLEngine engine(&server, clock);
    ASSERT_TRUE(start(engine, 1, 1));
    float a0 = 0, a1 = 0, e, r;
    {
        CritSecLock guard(engine.GetLock());
        engine.SetFloat(0, 394, 30);
        engine.SetInt(0, 395, 1);
    }
    // Ticks run here while the engine's time stands still, so the starting value a0 is read from
    // an engine that already ticks.
    ASSERT_TRUE(waitTicks(engine, 2));
    {
        CritSecLock guard(engine.GetLock());
        engine.GetVector(0, 392, &a0, &e, &r);
    }
    clock.AdvanceNs(500000000); // half a second of the engine's time
    ASSERT_TRUE(waitTicks(engine, 2));
    {
        CritSecLock guard(engine.GetLock());
        engine.GetVector(0, 392, &a1, &e, &r);
    }
    // At 30 a second, half a second gives 30 * 0.5 = 15, here with a negative sign. The real time
    // spent waiting does not count.
    EXPECT_NEAR(a1 - a0, -15, 1e-3);
}

TEST(EngineTimer, StartsAndStopsAThousandTimes) {
    RecordingConnection server;
    server.record = false;
    MLEngine engine(&server);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(start(engine, 2, 1)) << i;
        CritSecLock guard(engine.GetLock());
        // The stop is given with the lock held, and the state is checked before the lock is
        // released.
        ASSERT_TRUE(engine.Control(0, 135));
        ASSERT_FALSE(engine.IsStarted());
    }
    const uint64_t ticks = engine.TickCount();
    // At a period of 1 ms, a thread still running would add about 20 ticks in this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.TickCount(), ticks); // no thread left behind
}

TEST(EngineTimer, StopFromAThreadHoldingTheLockThreeDeep) {
    RecordingConnection server;
    server.record = false;
    MLEngine engine(&server);
    ASSERT_TRUE(start(engine, 4, 1));
    ASSERT_TRUE(waitTicks(engine, 3));
    std::chrono::milliseconds took{};
    std::thread stopper([&] {
        std::recursive_mutex* lock = engine.GetLock();
        // The mutex is recursive, so a single unlock would still leave this thread as owner. A
        // stop that waited for a tick blocked on this lock would never return.
        lock->lock();
        lock->lock();
        lock->lock();
        const auto t0 = Clock::now();
        engine.Control(0, 135);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
        lock->unlock();
        lock->unlock();
        lock->unlock();
    });
    // The join also makes the plain variable "took" readable here without an atomic.
    stopper.join();
    EXPECT_LT(took.count(), 100);
    const uint64_t ticks = engine.TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.TickCount(), ticks);
    // and it starts again
    ASSERT_TRUE(start(engine, 4, 1));
    EXPECT_TRUE(waitTicks(engine, 2));
}

TEST(EngineTimer, TicksRaceAttributeWrites) {
    RecordingConnection server;
    server.record = false;
    MLEngine engine(&server);
    ASSERT_TRUE(start(engine, 8, 1));
    {
        CritSecLock guard(engine.GetLock());
        for (int i = 0; i < 8; ++i) {
            engine.SetFloat(i, 394, 90);
            // Odd sources get 1 and even ones -1, so both signs are in motion during the race.
            engine.SetInt(i, 395, i % 2 ? 1 : -1);
        }
    }
    std::atomic<bool> failed{false};
    auto writer = [&](int offset) {
        for (int n = 0; n < 2000; ++n) {
            // One hold covers the read and the write back, so no tick that takes the lock can
            // change the vector between them.
            CritSecLock guard(engine.GetLock());
            // The offsets 0 and 3 start the two writers on sources 0 and 3, and both go round all
            // 8.
            const int s = (n + offset) % 8;
            float a, e, r;
            if (!engine.GetVector(s, 392, &a, &e, &r) || !engine.SetVector(s, 392, a + 1, e, r) ||
                !engine.SetFloat(s, 406, -float(n % 10)))
                failed = true;
        }
    };
    std::thread w1(writer, 0), w2(writer, 3);
    w1.join();
    w2.join();
    EXPECT_FALSE(failed);
    EXPECT_TRUE(waitTicks(engine, 2));
    // Declared after the engine, the guard releases the lock before the engine is destroyed.
    CritSecLock guard(engine.GetLock());
    engine.Control(0, 135);
}

} // namespace
