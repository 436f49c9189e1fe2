// The writer and reader in separate processes: trakpub publishes, this process or trakpeek reads.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>

namespace {

using vktest::BackgroundProcess;
using namespace std::chrono_literals;

// Child processes write or print while the test body reads, so the order of start, wait and read
// matters. Lines taken from a child's output are consumed: after ExpectStarted the next ReadLine
// gives the line that follows the first one.
class TrackingProcessTest : public vktest::ShmTest {
protected:
    static std::string Tool(const char* name) { return vktest::BinDir() + "/" + name; }

    // trakpub with the arguments
    static std::vector<std::string> Writer(std::vector<std::string> args) {
        // The program path must come first in the argument list. args is a copy, so the caller's
        // list stays as it was.
        args.insert(args.begin(), Tool("trakpub"));
        return args;
    }
    // Waits for the writer's first line, which starts with `first`.
    static void ExpectStarted(BackgroundProcess& child, const std::string& first) {
        // A fatal assertion here leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(child.Started());
        std::string line;
        ASSERT_TRUE(child.ReadLine(line, 10s));
        // rfind with start position 0 can match only at index 0, which makes it a prefix test:
        // "ready device 3 bin 2" passes for "ready".
        ASSERT_EQ(line.rfind(first, 0), 0u) << line;
    }
};

TEST_F(TrackingProcessTest, ReaderFollowsFramesOfAWriterProcess) {
    // Opened before the writer starts, so the first frames are not lost against the minimum of 90
    // below.
    ASyncTrakSlave reader(3, 3);
    ASSERT_TRUE(reader.Open());
    ASSERT_EQ(reader.CurrentBin(2), 2);
    BackgroundProcess writer({Tool("trakpub"), "-d", "3", "-b", "2", "-s", "5", "-r", "100", "-n",
                              "100", "-p", "1,2,3,0,0,0", "-v", "0.5,0,-1,0.01,0.02,0"});
    ASSERT_TRUE(writer.Started());
    std::set<unsigned> seen;
    unsigned last = 0, wrong = 0, repeated = 0;
    // The loop ends at count 100, or when no newer frame comes within the wait. The second way is
    // normal after skips: with 2 skipped frames the count stops at 98.
    while (last < 100 && reader.WaitForNextData(last, 2000)) {
        // Count and pose are read under one lock so that both belong to the same frame. The lock
        // is given back before the checks, since a busy mutex makes the writer skip a frame.
        ASSERT_TRUE(reader.Secure(1000));
        const unsigned count = reader.Count();
        vctr6 v;
        const bool got = reader.Get(5, v);
        EXPECT_TRUE(reader.Active());
        reader.Release();
        if (!seen.insert(count).second) ++repeated;
        const float k = float(count);
        // Start pose plus count times the -v step: frame 10 must hold x 6, y 2, z -7, yaw 0.1,
        // pitch 0.2, roll 0.
        const float want[6] = {1 + 0.5f * k, 2, 3 - k, 0.01f * k, 0.02f * k, 0};
        const float have[6] = {v.x, v.y, v.z, v.yaw, v.pitch, v.roll};
        bool same = got;
        // Starting from got makes a failed Get count as a wrong frame.
        for (int i = 0; i < 6; ++i) same = same && std::fabs(have[i] - want[i]) < 1e-4f;
        if (!same) ++wrong;
        last = count;
    }
    // A reader that is scheduled late may miss frames, so up to ten missing counts are tolerated,
    // but no repeated or wrong ones.
    EXPECT_GE(seen.size(), 90u);
    EXPECT_EQ(repeated, 0u);
    EXPECT_EQ(wrong, 0u);
    std::string line;
    // The loop left the child's output unread, so the ready line still comes first and the totals
    // second.
    ASSERT_TRUE(writer.ReadLine(line, 5000ms));
    EXPECT_EQ(line, "ready device 3 bin 2");
    ASSERT_TRUE(writer.ReadLine(line, 5000ms));
    unsigned published = 0, skipped = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "published %u skipped %u", &published, &skipped), 2)
        << line;
    EXPECT_EQ(published + skipped, 100u) << "a frame whose mutex was busy is skipped";
    // Must be fatal, because rbegin of an empty set may not be dereferenced.
    ASSERT_FALSE(seen.empty());
    // Skipped frames do not advance the count, so the highest count seen equals the number
    // published.
    EXPECT_EQ(*seen.rbegin(), published);
    EXPECT_EQ(writer.Wait(5000ms), 0);
    // Checked after Wait, when the writer has surely finished its shutdown.
    EXPECT_FALSE(reader.Active()) << "a writer that ends marks the bin inactive";
    EXPECT_STREQ(reader.Descriptor(), "trakpub");
    EXPECT_EQ(reader.StationMask(), 1u << 5);
    EXPECT_EQ(reader.Units(), unsigned(kTrakCentimeters));
}

TEST_F(TrackingProcessTest, MutexOfAHolderKilledWithSigkillIsTakenAtOnce) {
    ASyncTrakSlave reader(1, 1);
    ASSERT_TRUE(reader.Open());
    BackgroundProcess holder(Writer({"-d", "1", "--hold", "-t", "60"}));
    ExpectStarted(holder, "holding");
    // A wait of 0 that fails proves the other process owns the mutex before it is killed.
    EXPECT_FALSE(reader.Secure(0));
    ASSERT_TRUE(holder.Signal(SIGKILL));
    // A death by signal is reported as 128 plus the signal number, 137 for SIGKILL. Waiting here
    // makes sure the holder is gone before the mutex is tried.
    ASSERT_EQ(holder.Wait(10000ms), 128 + SIGKILL);
    EXPECT_TRUE(reader.Secure(0));
    EXPECT_TRUE(reader.Active()) << "the holder died without closing";
    EXPECT_TRUE(reader.Release());
    // The second round shows that the first release left the mutex usable, not just handed over
    // once.
    EXPECT_TRUE(reader.Secure(0)) << "consistent again";
    EXPECT_TRUE(reader.Release());
}

TEST_F(TrackingProcessTest, WriterKilledWhileActiveLeavesNoActiveBin) {
    BackgroundProcess writer(Writer({"-d", "2", "-r", "200", "-t", "60", "-D", "killed"}));
    ExpectStarted(writer, "ready");
    // another process sees it active, then leaves the writer the only holder
    const auto peek = vktest::RunProcess({Tool("trakpeek"), "-d", "2"});
    ASSERT_EQ(peek.exitCode, 0) << peek.err;
    const auto lines = vktest::Lines(peek.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "active 1");
    EXPECT_EQ(lines[2], "descriptor killed");

    ASSERT_TRUE(writer.Signal(SIGKILL));
    ASSERT_EQ(writer.Wait(10000ms), 128 + SIGKILL);
    // Created only after the kill. A reader open during the writer's life would keep the shared
    // memory in use and still see the bin active, as in the test above.
    ASyncTrakSlave reader(2, 1);
    ASSERT_TRUE(reader.Open());
    EXPECT_FALSE(reader.Active());
    EXPECT_STREQ(reader.Descriptor(), "Not Detected");
    EXPECT_EQ(reader.Count(), 0u);
}

TEST_F(TrackingProcessTest, TrakpeekPrintsABinAndFollowsItsFrames) {
    BackgroundProcess writer(
        Writer({"-d", "0", "-b", "1", "-r", "200", "-t", "60", "-p", "1,2,3,0,0,0", "-u", "3"}));
    ExpectStarted(writer, "ready");
    const auto peek = vktest::RunProcess({Tool("trakpeek"), "-d", "0", "-b", "1", "-f", "3"});
    EXPECT_EQ(peek.exitCode, 0) << peek.err;
    const auto lines = vktest::Lines(peek.out);
    // Fatal, since the lines below are picked by index.
    ASSERT_GE(lines.size(), 12u) << peek.out;
    EXPECT_EQ(lines[0], "device 0 bin 1");
    EXPECT_EQ(lines[1], "active 1");
    EXPECT_EQ(lines[7], "units 3 (meters)");
    EXPECT_EQ(lines[8], "sample_rate 200");
    int frames = 0;
    for (const auto& l : lines) {
        if (l.rfind("frame ", 0) == 0) ++frames;
        if (l.rfind("station 0: ", 0) == 0) {
            // There is no -v, so the pose stays at its start in every frame; zero angles give the
            // unit quaternion, printed with w first.
            EXPECT_EQ(l, "station 0: 1 2 3 0 0 0 quat 1 0 0 0");
        }
    }
    EXPECT_EQ(frames, 3);
    // SIGTERM, unlike SIGKILL, lets the writer print its totals and exit with 0.
    writer.Signal(SIGTERM);
    std::string line;
    ASSERT_TRUE(writer.ReadLine(line, 5000ms));
    EXPECT_EQ(line.rfind("published ", 0), 0u);
    EXPECT_EQ(writer.Wait(5000ms), 0);
}

TEST_F(TrackingProcessTest, TrakpeekAloneSeesNotDetectedAndTimesOutFollowing) {
    // Without a writer the 50 ms wait runs out, and following no frame at all gives exit code 1.
    const auto peek = vktest::RunProcess({Tool("trakpeek"), "-d", "9", "-f", "1", "-w", "50"});
    EXPECT_EQ(peek.exitCode, 1);
    const auto lines = vktest::Lines(peek.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "active 0");
    EXPECT_EQ(lines[2], "descriptor Not Detected");
    EXPECT_EQ(lines[3], "driver -1");
    EXPECT_EQ(lines.back(), "timeout after 0 frames");
}

} // namespace
