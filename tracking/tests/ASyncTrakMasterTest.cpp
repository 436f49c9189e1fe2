/*
 * Drives the writing side of a shared-memory tracker bin and checks the outcome through a reader
 * or directly in the shared data. A writer opens the bin, secures its mutex, fills in header and
 * stations, publishes to advance the frame count and set an event, then releases. Readers wait for
 * the count to change and copy the frame under the same mutex. Threads and a forked child play the
 * other parties, which covers wake-ups, frame order and a mutex whose owner died.
 */
#include "ShmTestEnv.h"

#include "ASyncTrakMaster.h"
#include "ASyncTrakSlave.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Gives tests the raw shared data, so they can plant old contents and see fields the public calls
// do not show as stored.
struct Probe : ASyncTrakSlave {
    using ASyncTrakSlave::ASyncTrakSlave;
    TrackerData* Data() const { return ctdp(); }
};

// The same access for a writer, used to compare each setter's effect bit by bit.
struct MasterProbe : ASyncTrakMaster {
    using ASyncTrakMaster::ASyncTrakMaster;
    TrackerData* Data() const { return ctdp(); }
};

class WriterTest : public vktest::ShmTest {};

TEST_F(WriterTest, OpenStartsTheBinAfreshAndMarksItActive) {
    Probe reader;
    ASSERT_TRUE(reader.Open());
    // Leaves behind what an earlier writer might have: a count, a name and a rate that the new
    // writer must clear.
    reader.Data()->count = 50;
    std::strcpy(reader.Data()->descriptor, "old");
    reader.Data()->sample_rate = 60.0;

    ASyncTrakMaster master;
    ASSERT_TRUE(master.Open());
    // The reader opened before the master and still sees the reset, so Open clears the existing
    // bin in place and does not make another.
    EXPECT_TRUE(reader.Active());
    EXPECT_EQ(reader.Count(), 0u);
    EXPECT_STREQ(reader.Descriptor(), "Not Detected");
    EXPECT_EQ(reader.SampleRate(), 0.0);
    EXPECT_EQ(reader.DeviceDriverID(), -1);
    EXPECT_FALSE(reader.WaitForNextData(50u, 100)) << "the count restarted";
}

TEST_F(WriterTest, PublishAdvancesTheCountAndStampsTheTimes) {
    ASyncTrakMaster master;
    ASSERT_TRUE(master.Open());
    ASSERT_TRUE(master.Secure(20));
    EXPECT_GT(master.TimeIn(), 0.0) << "Secure stamps the input time";
    // Publish(0) adds one to the count, while a nonzero argument, as in Publish(100) below,
    // becomes the count itself.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(master.Publish(0));
    EXPECT_EQ(master.Count(), 3u);
    EXPECT_GE(master.TimeOut(), master.TimeIn());
    EXPECT_TRUE(master.Publish(100));
    EXPECT_EQ(master.Count(), 100u);
    EXPECT_TRUE(master.SetTimeIn(2.5));
    EXPECT_EQ(master.TimeIn(), 2.5);
    EXPECT_TRUE(master.Release());
}

TEST_F(WriterTest, HeaderSetters) {
    MasterProbe m;
    ASSERT_TRUE(m.Open());
    TrackerData* d = m.Data();
    // 0x35 has bits 0, 2, 4 and 5 set, hence four active stations. The flags repeat only the low
    // four bits of the mask, here 5.
    EXPECT_TRUE(m.SetStationMask(0x35));
    EXPECT_EQ(d->station_mask, 0x35u);
    EXPECT_EQ(d->flags & 0xF, 0x5u);
    EXPECT_EQ(m.StationsActive(), 4);
    // Components sit in the flags from bit 4 up. Of 0x17 the low bits 7 are kept and bit 4 is
    // dropped, so 0x05 becomes 0x75 and the station bits stay.
    EXPECT_TRUE(m.SetComponents(0x17));
    EXPECT_EQ(d->flags, 0x75u);
    // Units start at bit 8: 3 adds 0x300 and gives 0x375.
    EXPECT_TRUE(m.SetUnits(kTrakMeters));
    EXPECT_EQ(m.Units(), 3u);
    EXPECT_EQ(d->flags, 0x375u);
    EXPECT_TRUE(m.SetFlag(12));
    EXPECT_TRUE(m.DigiActive());
    EXPECT_TRUE(m.ClearFlag(12));
    // Bit numbers 16 and -1 are out of range and must leave the flags as they were.
    EXPECT_FALSE(m.SetFlag(16));
    EXPECT_FALSE(m.ClearFlag(-1));
    EXPECT_EQ(d->flags, 0x375u);
    EXPECT_TRUE(m.SetFlags(0));
    EXPECT_EQ(m.Flags(), 0u);

    d->digi_state = 0xF0;
    // The first argument is a mask and the second the new bits, so only the low four bits of 0xF0
    // change, giving 0xF3. The overload taking a bool sets or clears one bit by its number, 0 to
    // 31.
    EXPECT_TRUE(m.SetDigiState(0x0Fu, 0x03u));
    EXPECT_EQ(d->digi_state, 0xF3u);
    EXPECT_FALSE(m.SetDigiState(32, true));
    EXPECT_EQ(d->digi_state, 0xF3u);
    EXPECT_TRUE(m.SetDigiState(31, true));
    EXPECT_TRUE(m.SetDigiState(0, false));
    // From 0xF3, setting bit 31 and clearing bit 0 gives 0x800000F2.
    EXPECT_EQ(d->digi_state, 0x800000F2u);

    EXPECT_TRUE(m.SetSampleRate(120.0));
    EXPECT_EQ(m.SampleRate(), 120.0);

    EXPECT_TRUE(m.SetDescriptor("Simulator"));
    EXPECT_STREQ(m.Descriptor(), "Simulator");
    // An empty or null text is refused and the old descriptor stays. A text that is too long is
    // accepted and cut to 127 characters.
    EXPECT_FALSE(m.SetDescriptor(""));
    EXPECT_FALSE(m.SetDescriptor(nullptr));
    EXPECT_STREQ(m.Descriptor(), "Simulator");
    const std::string longText(200, 'x');
    EXPECT_TRUE(m.SetDescriptor(longText.c_str()));
    EXPECT_EQ(std::string(d->descriptor), longText.substr(0, 127));
}

TEST_F(WriterTest, StationSetters) {
    MasterProbe m;
    ASSERT_TRUE(m.Open());
    EXPECT_TRUE(m.Set(3, vctr6{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(m.Set(3, vctr3{7, 8, 9}));
    // A reference into the shared data, so it shows each later Set without being fetched again.
    const vctr6& v = m.Data()->vector[3];
    EXPECT_TRUE(v.x == 7 && v.y == 8 && v.z == 9 && v.yaw == 4 && v.pitch == 5 && v.roll == 6);
    // A vctr3 replaces only the position and an euler only the angles; the other half of the
    // station keeps its values.
    EXPECT_TRUE(m.Set(3, euler{0.1f, 0.2f, 0.3f}));
    EXPECT_TRUE(v.x == 7 && v.yaw == 0.1f && v.roll == 0.3f);
    EXPECT_TRUE(m.Set(31, quaternion{0, 0, 1, 0}));
    // The third initializer of the quaternion lands in y. Station 31 is the last valid one, and 32
    // and -1 are refused below.
    EXPECT_EQ(m.Data()->quat[31].y, 1.0f);
    EXPECT_FALSE(m.Set(32, vctr6{}));
    EXPECT_FALSE(m.Set(-1, vctr3{}));
    EXPECT_FALSE(m.Set(32, euler{}));
    EXPECT_FALSE(m.Set(32, quaternion{}));
}

// Open is not called, so there is no shared data to write to. Each call has to notice this itself
// and return false.
TEST_F(WriterTest, SettersFailWithoutAnOpenBin) {
    ASyncTrakMaster m;
    EXPECT_FALSE(m.Publish(0));
    EXPECT_FALSE(m.SignalData());
    EXPECT_FALSE(m.SetFlags(1));
    EXPECT_FALSE(m.SetFlag(1));
    EXPECT_FALSE(m.SetStationMask(1));
    EXPECT_FALSE(m.SetSampleRate(1));
    EXPECT_FALSE(m.SetDigiState(1u, 1u));
    EXPECT_FALSE(m.SetDescriptor("x"));
    EXPECT_FALSE(m.Set(0, vctr6{}));
    EXPECT_FALSE(m.Secure(10));
}

TEST_F(WriterTest, ClosingMarksTheBinInactiveAndKeepsTheLastFrame) {
    // The reader keeps the bin in existence after the master is gone, so its final state can still
    // be read.
    ASyncTrakSlave reader;
    ASSERT_TRUE(reader.Open());
    {
        ASyncTrakMaster master(0, 1);
        ASSERT_TRUE(master.Open());
        ASSERT_TRUE(master.Secure(20));
        master.SetComponents(kTrakPosition);
        master.SetStationMask(1);
        master.Set(0, vctr3{1, 2, 3});
        master.Publish(0);
        master.Release();
        // The master is destroyed at the end of this block, and that alone turns the bin inactive.
        // Count and station data are left for readers.
        EXPECT_TRUE(reader.Active());
    }
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(reader.Count(), 1u);
    vctr3 p;
    ASSERT_TRUE(reader.Get(0, p));
    EXPECT_TRUE(p.x == 1 && p.y == 2 && p.z == 3);
}

TEST_F(WriterTest, OpenTakesOverAMutexAbandonedByAWriterThatDied) {
    ASyncTrakSlave reader; // keeps the objects alive across the child's death
    ASSERT_TRUE(reader.Open());
    pid_t pid = fork();
    if (pid == 0) {
        ASyncTrakMaster dying;
        if (!dying.Open() || !dying.Secure(1000)) _exit(1);
        // _exit runs no destructors, so the mutex is never released and the bin is never marked
        // inactive. Exit code 1 above reports a failed setup to the parent.
        _exit(0); // dies holding the mutex, the bin still active
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(reader.Active());

    ASyncTrakMaster master;
    ASSERT_TRUE(master.Open());
    // A zero timeout allows no waiting, so this works only if the dead owner no longer blocks the
    // mutex.
    ASSERT_TRUE(master.Secure(0));
    master.Publish(0);
    master.Release();
    EXPECT_EQ(reader.Count(), 1u);
}

// Blocks until thread tid of this process sleeps in a futex call (or a few seconds pass).
bool WaitUntilInFutex(pid_t tid) {
    // The kernel puts the number of the system call a thread is blocked in first in this file. For
    // a running thread it holds a word instead, the read into nr fails and the loop tries again.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (int i = 0; i < 5000; ++i) {
        std::ifstream f(path);
        long nr = -1;
        if (f >> nr && nr == SYS_futex) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(WriterTest, FramePublishedUnderTheMutexWakesTheReaderOnRelease) {
    ASyncTrakMaster master;
    ASSERT_TRUE(master.Open());
    std::atomic<pid_t> tid{0};
    std::atomic<int> result{-1};
    std::thread reader([&] {
        ASyncTrakSlave r;
        if (!r.Open()) return;
        // Stored just before the wait, so the main thread knows which thread to watch.
        tid = pid_t(syscall(SYS_gettid));
        result = r.WaitForNextData(0u, 10000) ? 1 : 0;
    });
    while (tid == 0 && result == -1) std::this_thread::yield();
    // Publishing before the reader sleeps would let it find the new count at once, and no wake-up
    // would be tested.
    ASSERT_TRUE(WaitUntilInFutex(tid));
    ASSERT_TRUE(master.Secure(1000));
    ASSERT_TRUE(master.Publish(0));
    // Looked at while the mutex is still held: the event is already set before Release is called.
    auto event = NamedEvent::Open("VkTrackDataPublishedEvent-Dev0-Bin0Event", false);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->IsSet()) << "the state is set at once";
    EXPECT_TRUE(master.Release());
    reader.join();
    EXPECT_EQ(result, 1);
}

TEST_F(WriterTest, ReaderThreadSeesEveryFrameOfAWriterThread) {
    constexpr unsigned kFrames = 200;
    ASyncTrakMaster master(4, 2);
    ASSERT_TRUE(master.Open());
    ASSERT_EQ(master.CurrentBin(1), 1);
    std::atomic<bool> readerReady{false};
    // Starts true so that the first frame needs no reply. The writer takes the flag before each
    // frame and the reader gives it back after copying. Without this the writer could publish
    // twice between two reads and a frame would be skipped.
    std::atomic<bool> ack{true};
    std::vector<unsigned> seen;
    std::thread reader([&] {
        ASyncTrakSlave r(4, 2);
        if (!r.Open() || r.CurrentBin(1) != 1) return;
        // Taken before readerReady is set, so the first frame cannot slip in ahead of the starting
        // count.
        unsigned last = r.Count();
        readerReady = true;
        while (last < kFrames && r.WaitForNextData(last, 5000)) {
            if (!r.Secure(1000)) break;
            // Read again under the mutex, so that count and position belong to the same frame.
            last = r.Count();
            vctr3 p;
            r.Get(0, p);
            // Frame k carries x = k, so a position from another frame would not match and would be
            // missing from seen.
            if (p.x == float(last)) seen.push_back(last);
            r.Release();
            ack = true;
        }
    });
    while (!readerReady) std::this_thread::yield();
    for (unsigned k = 1; k <= kFrames; ++k) {
        while (!ack.exchange(false)) std::this_thread::yield(); // one frame at a time
        ASSERT_TRUE(master.Secure(1000));
        master.SetComponents(kTrakPosition);
        master.Set(0, vctr3{float(k), 0, 0});
        master.Publish(0);
        master.Release();
    }
    // After the join only this thread uses seen, so it needs no lock.
    reader.join();
    ASSERT_EQ(seen.size(), kFrames);
    for (unsigned k = 0; k < kFrames; ++k) EXPECT_EQ(seen[k], k + 1);
}

} // namespace
