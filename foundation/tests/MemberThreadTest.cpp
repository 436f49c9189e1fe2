#include "MemberThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <thread>

namespace {

// Threads of this process, from /proc.
int ThreadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

// An owner with a body that runs until asked to stop, touching its own state as it goes.
struct Worker {
    std::atomic<int> loops{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    vk::Event started{true, false};
    MemberThread thread; // last: destroyed, and so joined, before what its body uses

    void Body() {
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        started.Set();
        while (!thread.WaitForStop(1000)) ++loops;
        --running;
    }
    bool Start() {
        started.Reset();
        return thread.Start(this, &Worker::Body);
    }
};

TEST(MemberThread, NewObjectReportsAStopAndNoThread) {
    MemberThread t;
    EXPECT_TRUE(t.StopRequested());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.IsFinished(0));
    EXPECT_FALSE(t.Join(0));
    t.Stop(true); // nothing to stop
    EXPECT_EQ(t.Object(), nullptr);
}

TEST(MemberThread, StartRunsTheBodyUntilStopped) {
    Worker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.started.Wait(-1));
    EXPECT_TRUE(w.thread.IsRunning());
    EXPECT_FALSE(w.thread.StopRequested());
    EXPECT_EQ(w.thread.Object(), &w);
    EXPECT_FALSE(w.thread.IsFinished(0));
    w.thread.Stop(true);
    EXPECT_FALSE(w.thread.IsRunning());
    EXPECT_TRUE(w.thread.StopRequested());
    EXPECT_EQ(w.running.load(), 0);
    EXPECT_EQ(w.thread.Object(), &w) << "the object pointer stays";
}

TEST(MemberThread, StartWhileRunningIsRefused) {
    Worker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.started.Wait(-1));
    EXPECT_FALSE(w.thread.Start(&w, &Worker::Body));
    EXPECT_FALSE(w.thread.StopRequested()) << "a refused start changes nothing";
    w.thread.Stop(true);
    EXPECT_EQ(w.maxRunning.load(), 1) << "one body at a time";
    // once ended, it may start again without an explicit join
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.started.Wait(-1));
    w.thread.Stop(true);
    EXPECT_EQ(w.maxRunning.load(), 1);
}

TEST(MemberThread, ConcurrentStartsRunOneBody) {
    Worker w;
    std::atomic<int> accepted{0};
    std::thread a([&] { accepted += w.thread.Start(&w, &Worker::Body); });
    std::thread b([&] { accepted += w.thread.Start(&w, &Worker::Body); });
    a.join();
    b.join();
    EXPECT_GE(accepted.load(), 1);
    w.thread.Stop(true);
    EXPECT_EQ(w.maxRunning.load(), 1);
}

struct SelfStopper {
    std::atomic<bool> stopReturned{false};
    MemberThread thread;
    void Body() {
        thread.Stop(true); // from inside: only sets the event
        stopReturned = true;
        while (!thread.StopRequested()) {
        }
    }
};

TEST(MemberThread, StopFromInsideReturnsAtOnce) {
    SelfStopper s;
    ASSERT_TRUE(s.thread.Start(&s, &SelfStopper::Body));
    EXPECT_TRUE(s.thread.IsFinished(-1));
    EXPECT_TRUE(s.stopReturned.load());
    EXPECT_TRUE(s.thread.Join(0));
    EXPECT_FALSE(s.thread.Join(0)) << "joined threads are forgotten";
}

struct Counter {
    int runs = 0;
    MemberThread thread;
    void Once() { ++runs; }
};

TEST(MemberThread, JoinWaitsForABodyThatEnds) {
    Counter c;
    ASSERT_TRUE(c.thread.Start(&c, &Counter::Once));
    EXPECT_TRUE(c.thread.Join(-1));
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(c.thread.IsRunning());
}

TEST(MemberThread, JoinThatTimesOutKeepsTheThread) {
    Worker w;
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.started.Wait(-1));
    EXPECT_FALSE(w.thread.Join(0));
    EXPECT_TRUE(w.thread.IsRunning()) << "not forgotten";
    EXPECT_FALSE(w.thread.Start(&w, &Worker::Body));
    w.thread.Stop(true);
    EXPECT_FALSE(w.thread.IsRunning());
}

TEST(MemberThread, PlainFunctionBody) {
    std::atomic<int> value{0};
    MemberThread t;
    ASSERT_TRUE(t.Start(&value, [](void* p) { static_cast<std::atomic<int>*>(p)->store(42); }));
    EXPECT_TRUE(t.Join(-1));
    EXPECT_EQ(value.load(), 42);
}

TEST(MemberThread, DestructionWaitsForTheBody) {
    // The owner goes away right after the stop: its body must be over by then.
    for (int i = 0; i < 50; ++i) {
        auto w = std::make_unique<Worker>();
        ASSERT_TRUE(w->Start());
        w.reset();
    }
}

struct SelfDeleter {
    MemberThread thread;
    vk::Event* done;
    void Body() {
        vk::Event* d = done;
        delete this; // destroys its own thread object
        d->Set();
    }
};

TEST(MemberThread, DestroyedByItsOwnBody) {
    vk::Event done(true, false);
    auto* s = new SelfDeleter{{}, &done};
    ASSERT_TRUE(s->thread.Start(s, &SelfDeleter::Body));
    EXPECT_TRUE(done.Wait(-1));
}

TEST(MemberThread, StartAndStopAThousandTimesLeavesNoThread) {
    Worker w;
    ASSERT_TRUE(w.Start()); // once first, so that helper threads of the runtime exist
    w.thread.Stop(true);
    const int before = ThreadCount();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(w.Start()) << i;
        if (i % 2) { // half stop a body already looping
            ASSERT_TRUE(w.started.Wait(-1));
        }
        w.thread.Stop(true);
        ASSERT_FALSE(w.thread.IsRunning()) << i;
    }
    EXPECT_EQ(w.maxRunning.load(), 1);
    EXPECT_EQ(w.running.load(), 0);
    // The kernel drops a thread's task entry just after the join has returned (and a thread
    // detached by an earlier test may still be on its way out): give that a moment.
    for (int i = 0; i < 2000 && ThreadCount() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LE(ThreadCount(), before);
}

} // namespace
