/*
 * Runs ASyncTrakSlave against real shared memory, mutexes and events. The tests play the writer
 * themselves by changing the mapped record through Probe::Data, then check what the accessors, the
 * wait and the locks report. Attempts on a mutex that should be free or taken run in a second
 * thread, because the mutex is recursive and its owner would get it again.
 */
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"
#include "platform/NamedMutex.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <thread>

namespace {

// A reader that lets a test write the record directly.
struct Probe : ASyncTrakSlave {
    using ASyncTrakSlave::ASyncTrakSlave;
    // Points straight into shared memory, is null before Open, and takes no lock.
    TrackerData* Data() const { return ctdp(); }
};

class ReaderTest : public vktest::ShmTest {};

// With no writer around, the reader creates the three kernel objects itself, and the accessors
// show the default record.
TEST_F(ReaderTest, ReaderAloneCreatesAnInactiveBin) {
    ASyncTrakSlave r;
    ASSERT_TRUE(r.Open());
    ASSERT_EQ(r.CurrentBin(0), 0);
    EXPECT_TRUE(r.Opened());
    EXPECT_TRUE(r.Release()) << "nothing held";
    // An exact size pins the layout of the record, which separate processes have to agree on.
    EXPECT_EQ(ObjectSize("ASyncTrakShMem00"), 1464);
    EXPECT_GE(ObjectSize("ASyncTrakMutex00"), 1);
    EXPECT_GE(ObjectSize("VkTrackDataPublishedEvent-Dev0-Bin0Event"), 1);
    EXPECT_FALSE(r.Active());
    EXPECT_STREQ(r.Descriptor(), "Not Detected");
    EXPECT_EQ(r.DeviceDriverID(), -1);
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_EQ(r.SampleRate(), 0.0);
    EXPECT_EQ(r.StationsActive(), 0);
    vctr6 v;
    vctr3 p;
    euler e;
    // Starts away from the identity, so the last check proves that a failed Get overwrote it.
    quaternion q{0, 1, 2, 3};
    EXPECT_FALSE(r.Get(0, v));
    EXPECT_FALSE(r.Get(0, p));
    EXPECT_FALSE(r.Get(0, e));
    EXPECT_FALSE(r.Get(0, q));
    EXPECT_TRUE(q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0);
}

// Device 10 and bin 11 appear as A and B in two names and in decimal in the event's. Twelve bins
// cover 0 to 11, so bin 12 is not created.
TEST_F(ReaderTest, ObjectNamesOfDeviceAndBin) {
    ASyncTrakSlave r(10, 12);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.CurrentBin(11), 11);
    EXPECT_EQ(ObjectSize("ASyncTrakShMemAB"), 1464);
    EXPECT_GE(ObjectSize("ASyncTrakMutexAB"), 1);
    EXPECT_GE(ObjectSize("VkTrackDataPublishedEvent-Dev10-Bin11Event"), 1);
    EXPECT_EQ(ObjectSize("ASyncTrakShMemAC"), -1) << "bin 12 is outside the mask";
    EXPECT_EQ(r.CurrentBin(12), 11);
    // A negative id closes everything and keeps the device id.
    r.Reset(-1);
    EXPECT_TRUE(Objects().empty()) << "closing the last holder removes every object";
    EXPECT_EQ(r.CurrentBin(11), 11) << "the current bin stays after closing";
    EXPECT_FALSE(r.Opened());
}

// Both readers are open at once, so the second must attach to the live record and not build a
// default one over it.
TEST_F(ReaderTest, SecondReaderLeavesAnExistingBinAlone) {
    Probe first;
    ASSERT_TRUE(first.Open());
    first.Data()->count = 9;
    first.Data()->active = 1;
    std::strcpy(first.Data()->descriptor, "Sim");
    ASyncTrakSlave second;
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.Count(), 9u);
    EXPECT_TRUE(second.Active());
    EXPECT_STREQ(second.Descriptor(), "Sim");
}

TEST_F(ReaderTest, BinLeftActiveByAWriterNobodyHoldsAnyMoreReadsInactive) {
    // the record a killed writer leaves: active, with nobody holding the object
    const std::string name = "/" + prefix_ + "ASyncTrakShMem00";
    // Plain POSIX calls leave no holder behind once the memory is unmapped and the descriptor
    // closed, while the object itself and its contents remain.
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, sizeof(TrackerData)), 0);
    void* p = mmap(nullptr, sizeof(TrackerData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto* d = new (p) TrackerData();
    d->active = 1;
    d->count = 77;
    munmap(p, sizeof(TrackerData));
    close(fd);

    ASyncTrakSlave r;
    ASSERT_TRUE(r.Open());
    // Open has replaced the leftover record with the default one, so neither active nor the count
    // of 77 survives.
    EXPECT_FALSE(r.Active());
    EXPECT_EQ(r.Count(), 0u);
}

TEST_F(ReaderTest, AccessorsReadTheFlagsAndStations) {
    Probe r;
    ASSERT_TRUE(r.Open());
    TrackerData* d = r.Data();
    d->active = 1;
    d->vector[2] = vctr6{1, 2, 3, 0.1f, 0.2f, 0.3f};
    d->quat[2] = quaternion{0.5f, 0.5f, 0.5f, 0.5f};

    // 0x30 announces position and angles but no quaternion, so the last Get of this step fails
    // although quat[2] is filled.
    d->flags = 0x30;
    vctr6 v;
    ASSERT_TRUE(r.Get(2, v));
    EXPECT_TRUE(v.x == 1 && v.y == 2 && v.z == 3 && v.yaw == 0.1f && v.pitch == 0.2f &&
                v.roll == 0.3f);
    quaternion q;
    EXPECT_FALSE(r.Get(2, q));

    d->flags = 0x20;
    ASSERT_TRUE(r.Get(2, v)) << "the angles alone still count";
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.yaw == 0.1f);
    // Non-zero values show that the failing Get clears its output.
    vctr3 p{9, 9, 9};
    EXPECT_FALSE(r.Get(2, p));
    EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0);
    euler e;
    EXPECT_TRUE(r.Get(2, e));
    EXPECT_EQ(e.roll, 0.3f);

    // Only the quaternion is announced now, so the pose fails and the quaternion is read.
    d->flags = 0x40;
    EXPECT_FALSE(r.Get(2, v));
    EXPECT_TRUE(r.Get(2, q));
    EXPECT_EQ(q.w, 0.5f);
    // Stations run from 0 to 31. Both refusals reset q, which takes w from 0.5 back to 1.
    EXPECT_FALSE(r.Get(32, q));
    EXPECT_FALSE(r.Get(-1, q));
    EXPECT_EQ(q.w, 1.0f);

    // Read by hex digit from the right: 5 is the station bits, 1 the components, 3 the units, and
    // the last 1 lies above bit 11, which makes DigiActive true.
    d->flags = 0x1315;
    EXPECT_EQ(r.Components(), 1u);
    EXPECT_EQ(r.Units(), 3u);
    EXPECT_TRUE(r.DigiActive());
    // 0x0FFF is 4095, the largest value for which DigiActive is false.
    d->flags = 0x0FFF;
    EXPECT_FALSE(r.DigiActive());
    d->flags = 0x5;
    // The low digit is taken from the flags, giving 0x80000035, which has 1 + 2 + 2 = 5 bits set.
    d->station_mask = 0x80000030;
    EXPECT_EQ(r.StationMask(), 0x80000035u);
    EXPECT_EQ(r.StationsActive(), 5);
    EXPECT_TRUE(r.StationActive(31)) << "reads the mask word itself";
    EXPECT_FALSE(r.StationActive(0)) << "the flags' copy does not count";
    EXPECT_TRUE(r.StationActive(4));
    EXPECT_FALSE(r.StationActive(32));
    d->active = 0;
    EXPECT_FALSE(r.StationActive(4));

    // Bits 0 and 31 are the two ends of the word; 32 and -1 lie just outside it.
    d->digi_state = 0x80000001;
    EXPECT_TRUE(r.DigiState(0));
    EXPECT_TRUE(r.DigiState(31));
    EXPECT_FALSE(r.DigiState(1));
    EXPECT_FALSE(r.DigiState(32));
    EXPECT_FALSE(r.DigiState(-1));
}

// With the whole field filled, only the terminator that Descriptor forces into its copy ends the
// text, which leaves 127 characters.
TEST_F(ReaderTest, DescriptorIsBoundedByItsField) {
    Probe r;
    ASSERT_TRUE(r.Open());
    std::memset(r.Data()->descriptor, 'A', sizeof r.Data()->descriptor);
    std::memset(&r.Data()->sample_rate, 'B', sizeof(double)); // no terminator before it
    EXPECT_EQ(std::strlen(r.Descriptor()), 127u);
}

// A count of 7 after 5 succeeds without waiting, 3 after 5 fails without waiting, and 5 after 5
// waits out its 50 ms.
TEST_F(ReaderTest, WaitForNextDataComparesTheCount) {
    Probe r;
    ASSERT_TRUE(r.Open());
    r.Data()->count = 7;
    EXPECT_TRUE(r.WaitForNextData(5u, 100));
    r.Data()->count = 3;
    EXPECT_FALSE(r.WaitForNextData(5u, 100)) << "went backwards";
    r.Data()->count = 5;
    EXPECT_FALSE(r.WaitForNextData(5, 50)) << "no writer: times out";
    // the mutex is free afterwards
    auto other = NamedMutex::Open("ASyncTrakMutex00");
    // Locking from this thread would prove nothing, since a hold left over by the reader would let
    // it in again.
    std::thread([&] {
        EXPECT_EQ(other->Lock(0), NamedMutex::LockResult::Acquired);
        other->Unlock();
    }).join();
}

// Bin 0 is locked and bin 1 then selected, so Release has to go by the held bin and not the
// current one.
TEST_F(ReaderTest, ReleaseFreesTheBinThatWasSecured) {
    ASyncTrakSlave r(0, 2);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.Secure(0));
    ASSERT_EQ(r.CurrentBin(1), 1);
    EXPECT_TRUE(r.Release());
    auto bin0 = NamedMutex::Open("ASyncTrakMutex00");
    ASSERT_TRUE(bin0);
    // Starts as Failed, so the check cannot pass unless the thread stored a result.
    NamedMutex::LockResult got = NamedMutex::LockResult::Failed;
    std::thread([&] {
        got = bin0->Lock(0);
        if (got == NamedMutex::LockResult::Acquired) bin0->Unlock();
    }).join();
    EXPECT_EQ(got, NamedMutex::LockResult::Acquired);
}

// One object holds at most one bin: the second Secure takes bin 1 and lets bin 0 go first.
TEST_F(ReaderTest, SecuringAnotherBinGivesBackTheFirst) {
    ASyncTrakSlave r(0, 2);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.Secure(0));
    ASSERT_EQ(r.CurrentBin(1), 1);
    ASSERT_TRUE(r.Secure(0));
    auto bin0 = NamedMutex::Open("ASyncTrakMutex00");
    auto bin1 = NamedMutex::Open("ASyncTrakMutex01");
    NamedMutex::LockResult got0{}, got1{};
    std::thread([&] {
        got0 = bin0->Lock(0);
        got1 = bin1->Lock(0);
        // Gives back whatever this thread obtained, until neither mutex has anything left to
        // unlock.
        while (bin0->Unlock() || bin1->Unlock()) {
        }
    }).join();
    EXPECT_EQ(got0, NamedMutex::LockResult::Acquired);
    EXPECT_EQ(got1, NamedMutex::LockResult::TimedOut);
    EXPECT_TRUE(r.Release());
}

// Two calls to Secure take the mutex twice; Release returns one hold and Reset the other.
TEST_F(ReaderTest, SecureExcludesAnotherThreadUntilRelease) {
    ASyncTrakSlave r;
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.Secure(-1));
    ASSERT_TRUE(r.Secure(0)) << "recursive for its owner";
    // True at first, so the check fails unless the thread really ran and was refused.
    bool otherGot = true;
    std::thread([&] {
        ASyncTrakSlave o;
        otherGot = o.Open() && o.Secure(20);
    }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(r.Release());
    r.Reset(-1); // closing gives back the second ownership too
    std::thread([&] {
        ASyncTrakSlave o;
        otherGot = o.Open() && o.Secure(0);
        o.Release();
    }).join();
    EXPECT_TRUE(otherGot);
}

} // namespace
