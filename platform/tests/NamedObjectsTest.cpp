/*
 * Checks shared memory, mutexes and events that are found by name, from several handles, threads
 * and forked processes. The ShmTest fixture supplies the name prefix and ObjectSize, which gives
 * -1 once a name is gone. Child processes report through their exit status, so an expectation is
 * always judged in the parent. Several tests hold an extra handle for their whole length, because
 * an object goes away with its last holder and a later Open would then start a fresh one.
 */
#include "ShmTestEnv.h"

#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>

namespace {

using vktest::ShmTest;

// Runs body in a forked child and returns its exit status.
template <typename F> int InChild(F body) {
    // The child leaves through _exit, so it never returns into the test runner or runs its exit
    // handlers. An exit status carries only 8 bits, so a body must return a value from 0 to 255;
    // -1 means that the child did not exit normally.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Blocks until thread tid of this process sleeps in a futex call (or a few seconds pass).
bool WaitUntilInFutex(pid_t tid) {
    // The first field of this proc file is the number of the system call the thread is blocked in.
    // For a running thread the file holds a word instead, the read into nr fails, and the loop
    // tries again after a millisecond.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (int i = 0; i < 5000; ++i) {
        std::ifstream f(path);
        long nr = -1;
        if (f >> nr && nr == SYS_futex) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

using SharedMemoryTest = ShmTest;

TEST_F(SharedMemoryTest, FirstHolderInitialisesOthersShareAndLastRemoves) {
    int inits = 0;
    // Filling with 0x5A tells initialised bytes from zeroed ones, and the counter shows that the
    // second Open does not run init again.
    auto init = [&](void* p, size_t n) {
        ++inits;
        std::memset(p, 0x5A, n);
    };
    auto a = SharedMemory::Open("Obj", 100, init);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Fresh());
    EXPECT_EQ(ObjectSize("Obj"), 100);
    auto b = SharedMemory::Open("Obj", 100, init);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->Fresh());
    EXPECT_EQ(inits, 1);
    // Byte 7 is written through one handle and read through the other, while byte 8 must still
    // hold the fill value.
    static_cast<char*>(a->Data())[7] = 'x';
    EXPECT_EQ(static_cast<char*>(b->Data())[7], 'x');
    EXPECT_EQ(static_cast<unsigned char*>(b->Data())[8], 0x5A);
    a.reset();
    EXPECT_EQ(ObjectSize("Obj"), 100) << "a holder remains";
    b.reset();
    EXPECT_EQ(ObjectSize("Obj"), -1) << "the last holder removes the name";
}

TEST_F(SharedMemoryTest, ObjectLeftByDeadProcessesIsInitialisedAgain) {
    // what a killed holder leaves: the name with stale bytes and nobody holding it
    int fd = shm_open(("/" + prefix_ + "Stale").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    ASSERT_EQ(write(fd, "stale", 5), 5);
    close(fd);
    // The leftover object has 64 bytes and this Open asks for 32, so the test covers both the
    // clearing of old contents and the change of size.
    auto m = SharedMemory::Open("Stale", 32);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->Fresh());
    EXPECT_EQ(static_cast<char*>(m->Data())[0], 0) << "bytes zeroed";
    EXPECT_EQ(ObjectSize("Stale"), 32);
}

TEST_F(SharedMemoryTest, ObjectsAreOpenToEveryUser) {
    // With this mask a plain create with mode 0666 would end up as 0600, so the expected 0666
    // shows that Open does not depend on the caller's mask. The mask belongs to the whole process
    // and is put back straight after the call.
    const mode_t old = umask(077);
    auto m = SharedMemory::Open("Mode", 16);
    umask(old);
    ASSERT_TRUE(m);
    struct stat st {};
    ASSERT_EQ(fstat(m->Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(SharedMemoryTest, HolderInAnotherProcessKeepsTheContents) {
    auto m = SharedMemory::Open("Kept", 16);
    ASSERT_TRUE(m);
    static_cast<char*>(m->Data())[0] = 42;
    // The value 100 reports a failed Open or an object that was initialised again, and cannot be
    // mistaken for the stored 42.
    const int seen = InChild([] {
        auto c = SharedMemory::Open("Kept", 16);
        return c && !c->Fresh() ? static_cast<char*>(c->Data())[0] : 100;
    });
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(ObjectSize("Kept"), 16) << "the child's close leaves our holding alone";
}

TEST_F(SharedMemoryTest, RejectsBadArguments) {
    EXPECT_FALSE(SharedMemory::Open(nullptr, 16));
    EXPECT_FALSE(SharedMemory::Open("", 16));
    EXPECT_FALSE(SharedMemory::Open("Zero", 0));
    EXPECT_FALSE(SharedMemory::Open("a/b", 16));
}

using NamedMutexTest = ShmTest;

TEST_F(NamedMutexTest, RecursiveForItsOwnerAndExclusiveForOthers) {
    auto m = NamedMutex::Open("Mx");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Lock(0), NamedMutex::LockResult::Acquired);
    EXPECT_EQ(m->Lock(0), NamedMutex::LockResult::Acquired);
    EXPECT_EQ(m->Holds(), 2);
    // Recursion is for the owner alone: the child opens the same name, and its short wait must run
    // out while the parent holds the mutex twice. 99 reports a failed Open.
    EXPECT_EQ(InChild([] {
                  auto c = NamedMutex::Open("Mx");
                  return c ? int(c->Lock(30)) : 99;
              }),
              int(NamedMutex::LockResult::TimedOut));
    // Two locks need two unlocks; the third call finds a count of zero and returns false.
    EXPECT_TRUE(m->Unlock());
    EXPECT_TRUE(m->Unlock());
    EXPECT_FALSE(m->Unlock()) << "nothing left to give back";
    EXPECT_EQ(InChild([] {
                  auto c = NamedMutex::Open("Mx");
                  return c ? int(c->Lock(1000)) : 99;
              }),
              int(NamedMutex::LockResult::Acquired));
}

TEST_F(NamedMutexTest, HolderThatDiedLeavesTheMutexToTheNextTaker) {
    auto m = NamedMutex::Open("Dead");
    ASSERT_TRUE(m);
    ASSERT_EQ(InChild([] {
                  auto c = NamedMutex::Open("Dead");
                  if (!c || c->Lock(1000) != NamedMutex::LockResult::Acquired) return 1;
                  // Leaving here skips the destructor of c, which would otherwise give the mutex
                  // back. The parent thus finds a mutex whose owner is dead.
                  _exit(0); // ends while holding it
              }),
              0);
    // Recovered still means that the caller now holds the lock, so it needs its Unlock like any
    // other. The next Lock must report a plain Acquired.
    EXPECT_EQ(m->Lock(0), NamedMutex::LockResult::Recovered);
    EXPECT_TRUE(m->Unlock());
    EXPECT_EQ(m->Lock(0), NamedMutex::LockResult::Acquired) << "consistent again";
    EXPECT_TRUE(m->Unlock());
}

TEST_F(NamedMutexTest, ClosingGivesBackWhatItHolds) {
    // Keeps the name alive after m closes. Without it the child would create a new, free mutex and
    // the test would prove nothing.
    auto keeper = NamedMutex::Open("Close");
    ASSERT_TRUE(keeper);
    {
        // Locked twice and never unlocked: the end of this block must give back both levels, or
        // the child's Lock with no wait would time out.
        auto m = NamedMutex::Open("Close");
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Lock(0), NamedMutex::LockResult::Acquired);
        ASSERT_EQ(m->Lock(0), NamedMutex::LockResult::Acquired);
    }
    EXPECT_EQ(InChild([] {
                  auto c = NamedMutex::Open("Close");
                  return c ? int(c->Lock(0)) : 99;
              }),
              int(NamedMutex::LockResult::Acquired));
}

TEST_F(NamedMutexTest, SerialisesThreadsOfOneProcess) {
    // Holds the counter until the final read, since the threads drop their own handles when they
    // end. New memory is zeroed, so counting starts at 0.
    auto keep = SharedMemory::Open("Counter", sizeof(long));
    ASSERT_TRUE(keep);
    auto work = [] {
        // each thread its own mapping of the counter and of the mutex
        auto shared = SharedMemory::Open("Counter", sizeof(long));
        auto m = NamedMutex::Open("MxThreads");
        // volatile forces a real load and store in each round, so two threads inside the lock
        // together could lose counts. Two threads of 2000 rounds must give exactly 4000.
        volatile long* counter = static_cast<long*>(shared->Data());
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(m->Lock(5000), NamedMutex::LockResult::Acquired);
            *counter = *counter + 1;
            m->Unlock();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(*static_cast<long*>(keep->Data()), 4000);
}

using NamedEventTest = ShmTest;

TEST_F(NamedEventTest, ManualResetStateIsSharedByName) {
    auto a = NamedEvent::Open("Ev", false);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->IsSet());
    EXPECT_FALSE(a->Wait(0));
    // The second argument is the initial state and matters only to the call that creates the
    // event, as EvInitial shows further down.
    auto b = NamedEvent::Open("Ev", true);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->IsSet()) << "an existing event keeps its state";
    a->Set();
    EXPECT_TRUE(b->IsSet());
    EXPECT_TRUE(b->Wait(0));
    EXPECT_TRUE(b->Wait(0)) << "manual reset: stays set";
    b->Reset();
    EXPECT_FALSE(a->IsSet());
    EXPECT_FALSE(a->Wait(20));
    auto c = NamedEvent::Open("EvInitial", true);
    EXPECT_TRUE(c->IsSet());
}

TEST_F(NamedEventTest, SetWakesEveryWaiterEvenWhenResetAtOnce) {
    auto setter = NamedEvent::Open("Wake", false);
    ASSERT_TRUE(setter);
    std::atomic<int> woken{0};
    std::atomic<pid_t> tids[3] = {};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&, i] {
            auto e = NamedEvent::Open("Wake", false);
            // The thread id is published after Open, so a futex sleep inside Open is not taken for
            // the wait itself.
            tids[i] = pid_t(syscall(SYS_gettid));
            if (e->Wait(10000)) ++woken;
        });
    for (auto& t : tids) {
        while (t == 0) std::this_thread::yield();
        ASSERT_TRUE(WaitUntilInFutex(t));
    }
    // The reset follows at once, so a waiter that looked only at the set state after waking could
    // find it cleared and sleep on. All three must still count the set.
    setter->Set();
    setter->Reset();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
}

TEST_F(NamedEventTest, WaitSinceSeesASetThatCameBeforeTheWait) {
    auto e = NamedEvent::Open("Since", false);
    ASSERT_TRUE(e);
    // Taken before the Set, this number lets WaitSince notice a set that has already been reset.
    // Wait looks at the present state and returns false, while WaitSince with the newest
    // generation has nothing to report and times out.
    const uint32_t g = e->Generation();
    e->Set();
    e->Reset();
    EXPECT_FALSE(e->Wait(0));
    EXPECT_TRUE(e->WaitSince(g, 0));
    EXPECT_FALSE(e->WaitSince(e->Generation(), 10));
}

TEST_F(NamedEventTest, WakesAWaiterInAnotherProcess) {
    auto e = NamedEvent::Open("Cross", false);
    ASSERT_TRUE(e);
    auto ready = NamedEvent::Open("CrossReady", false);
    pid_t pid = fork();
    if (pid == 0) {
        auto c = NamedEvent::Open("Cross", false);
        auto r = NamedEvent::Open("CrossReady", false);
        // The generation is read before the parent is told to go on. A Set and Reset that fall
        // between the ready signal and the wait are therefore still seen.
        const uint32_t g = c->Generation();
        r->Set();
        _exit(c->WaitSince(g, 10000) ? 0 : 1);
    }
    ASSERT_TRUE(ready->Wait(10000));
    e->Set();
    e->Reset();
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UnnamedEventTest, WorksWithoutAName) {
    auto e = NamedEvent::Open(nullptr, true);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsSet());
    e->Reset();
    EXPECT_FALSE(e->Wait(1));
}

} // namespace
