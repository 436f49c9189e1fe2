/*
 * Checks the tracking code that works without an open bin: the default record, address packing,
 * unit names, the constructor's range rules, name building and the answers of an unopened reader.
 * None of these tests calls Open, so no shared objects are created. The title test exchanges
 * standard output for a pseudo-terminal and then for a pipe, and restores it before judging the
 * results.
 */
#include "ASyncTrakFunctions.h"
#include "ASyncTrakSlave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

// Opens the protected parts of a reader for tests.
struct Probe : ASyncTrakSlave {
    using ASyncTrak::mapping_name;
    using ASyncTrak::mutex_name;
    using ASyncTrak::set_kernel_names;
    using ASyncTrakSlave::ASyncTrakSlave;
    // Shows how many bins the constructor accepted, one bit for each.
    unsigned Mask() const { return binMask_; }
};

TEST(TrackerDataTest, DefaultRecord) {
    const TrackerData d;
    EXPECT_EQ(d.device_id, -1);
    EXPECT_EQ(d.flags, 0u);
    EXPECT_EQ(d.digi_state, 0u);
    for (const vctr6& v : d.vector)
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.yaw == 0 && v.pitch == 0 && v.roll == 0);
    for (const quaternion& q : d.quat) EXPECT_TRUE(q.w == 1 && q.x == 0 && q.y == 0 && q.z == 0);
    EXPECT_EQ(d.time_in, 0.0);
    EXPECT_EQ(d.time_out, 0.0);
    EXPECT_EQ(d.count, 0u);
    EXPECT_EQ(d.active, 0);
    EXPECT_STREQ(d.descriptor, "Not Detected");
    // EXPECT_STREQ stops at the first zero, so the rest of the field is checked byte by byte.
    for (size_t i = std::strlen("Not Detected"); i < sizeof d.descriptor; ++i)
        EXPECT_EQ(d.descriptor[i], 0) << i;
    EXPECT_EQ(d.sample_rate, 0.0);
    EXPECT_EQ(d.station_mask, 0u);
}

TEST(StationAddressTest, PacksAndDecodes) {
    struct Case {
        int id, bin, station;
        bool active;
        int address;
    };
    // The third case is too large for each field: 200 & 0x7F is 72, 300 & 0xFF is 44 and 20000 &
    // 0x3FFF is 3616.
    const Case cases[] = {
        {1, 2, 3, true, 0x01028003},
        {1, 2, 3, false, 0x01020003},
        {200, 300, 20000, false, (72 << 24) | (44 << 16) | 3616},
        {15, 15, 31, true, 0x0F0F801F},
    };
    for (const Case& c : cases) {
        const int a = ASyncStationAddress(c.id, c.bin, c.station, c.active);
        EXPECT_EQ(a, c.address) << c.id << " " << c.bin << " " << c.station;
        int id = -1, bin = -1, station = -1;
        // The return value repeats the active bit, so false here does not mean that decoding
        // failed.
        EXPECT_EQ(ASyncAddressDecode(a, id, bin, station), c.active);
        EXPECT_EQ(id, c.id & 0x7F);
        EXPECT_EQ(bin, c.bin & 0xFF);
        EXPECT_EQ(station, c.station & 0x3FFF);
    }
    // 0x0102C003 has bits 14 and 15 set. Activating clears bit 14 only, and deactivating clears
    // both.
    EXPECT_EQ(ASyncActiveAddress(0x0102C003, true), 0x01028003);
    EXPECT_EQ(ASyncActiveAddress(0x0102C003, false), 0x01020003);
    EXPECT_FALSE(ASyncAddressActive(0x0102C003)) << "bit 14 set";
    // Distinct starting values show that a negative address leaves all three outputs alone.
    int id = 7, bin = 8, station = 9;
    EXPECT_FALSE(ASyncAddressDecode(-1, id, bin, station));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(bin, 8);
    EXPECT_EQ(station, 9);
}

TEST(UnitsStringTest, LongAndShortNames) {
    struct Case {
        unsigned units;
        const char* longName;
        const char* shortName;
    };
    // The table has four entries, so 5 and the largest unsigned value both get the fallback name.
    const Case cases[] = {{0, "inches", "\""},      {1, "centimeters", " cm"},
                          {2, "meters", " m"},      {3, "meters", " m"},
                          {5, "unknown unit", "?"}, {0xFFFFFFFFu, "unknown unit", "?"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(UnitsString(c.units, true), c.longName) << c.units;
        EXPECT_STREQ(UnitsString(c.units, false), c.shortName) << c.units;
    }
}

// Ids may be 0 to 15 and bin counts 1 to 16. Sixteen bins give the mask 0xFFFF, while 0 and 17
// fall back to one bin and the mask 1.
TEST(ASyncTrakTest, ConstructorKeepsIdAndBinsInRange) {
    EXPECT_EQ(Probe(20, 0).Id(), 0);
    EXPECT_EQ(Probe(20, 0).Mask(), 1u);
    EXPECT_EQ(Probe(3, 16).Id(), 3);
    EXPECT_EQ(Probe(3, 16).Mask(), 0xFFFFu);
    EXPECT_EQ(Probe(-1, 17).Id(), 0);
    EXPECT_EQ(Probe(-1, 17).Mask(), 1u);
    EXPECT_EQ(Probe().Mask(), 1u);
    EXPECT_EQ(Probe(15, 3).Mask(), 7u);
}

// set_kernel_names only fills the two buffers, so the names can be checked without opening
// anything.
TEST(ASyncTrakTest, KernelNames) {
    Probe p(10, 12);
    ASSERT_TRUE(p.set_kernel_names(11));
    EXPECT_STREQ(p.mapping_name(), "ASyncTrakShMemAB");
    EXPECT_STREQ(p.mutex_name(), "ASyncTrakMutexAB");
    EXPECT_FALSE(p.set_kernel_names(16));
    EXPECT_FLOAT_EQ(ASyncTrak::Version, 1.44f);
}

TEST(ASyncTrakTest, NothingMappedBeforeOpen) {
    ASyncTrakSlave r(2, 4);
    EXPECT_FALSE(r.Opened());
    // Secure finds no view and leaves before it reaches a mutex, so the 1000 ms are not spent.
    EXPECT_FALSE(r.Secure(1000)) << "returns at once";
    EXPECT_FALSE(r.Release()) << "no bin";
    EXPECT_EQ(r.CurrentBin(1), 0);
    EXPECT_EQ(r.CurrentBin(16), 0);
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_EQ(r.Descriptor(), nullptr);
    EXPECT_EQ(r.DeviceDriverID(), 0);
    EXPECT_FALSE(r.Active());
    EXPECT_EQ(r.StationMask(), 0u);
    // Non-zero input shows that Get clears the pose even when no bin is mapped.
    vctr6 v{1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(r.Get(0, v));
    EXPECT_EQ(v.x, 0.0f);
    quaternion q{0, 1, 1, 1};
    EXPECT_FALSE(r.Get(0, q));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_FALSE(r.WaitForNextData(0u, 10)) << "no event";
    EXPECT_GE(r.CurrentTime(), 0.0);
}

// The result tells whether the requested id is now in force: 20 is refused and 2 stays, then 5 is
// taken.
TEST(ASyncTrakTest, ResetAdoptsAnIdInRange) {
    ASyncTrakSlave r(2, 1);
    EXPECT_TRUE(r.Reset(-1));
    EXPECT_EQ(r.Id(), 2);
    EXPECT_FALSE(r.Reset(20));
    EXPECT_EQ(r.Id(), 2);
    EXPECT_TRUE(r.Reset(5));
    EXPECT_EQ(r.Id(), 5);
}

TEST(ConsoleTitleTest, WritesTheTitleEscapeOnlyToATerminal) {
    EXPECT_FALSE(ASyncConsoleTitle(nullptr));
    int master = -1, slave = -1;
    // The slave end passes isatty, and the master end reads back the bytes written to it.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Text still buffered must reach the real output before descriptor 1 is exchanged.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    // The newline is a control character and is dropped, while the space stays, which gives
    // Tracker 1.
    const bool onTerminal = ASyncConsoleTitle("Tracker\n 1");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    EXPECT_TRUE(onTerminal);
    char buf[64] = {};
    const ssize_t n = read(master, buf, sizeof buf - 1);
    close(master);
    EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "\033]0;Tracker 1\a");

    int pipeFds[2];
    // A pipe is not a terminal, so the title must be refused there.
    ASSERT_EQ(pipe(pipeFds), 0);
    const int saved2 = dup(STDOUT_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);
    const bool onPipe = ASyncConsoleTitle("x");
    dup2(saved2, STDOUT_FILENO);
    close(saved2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_FALSE(onPipe);
}

} // namespace
