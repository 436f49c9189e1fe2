// The demonstration programs run as real processes on the local engine library.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "PtyProgram.h"
#include "WavLevels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using vktest::RunProcess;

// Runs the demonstration binaries as child processes and checks the text they print and their exit
// codes. Runs that need no live keyboard go through RunProcess; interactive ones get a
// pseudo-terminal from PtyProgram, where a test waits for a line, writes a key to the master side,
// then waits for the closing line and the exit. The VANECOM variable picks the connection, either
// ENG or a TCP address served by a vkrenderd that the test starts. Children inherit the private
// network that main enters first, so that step has to precede the tests.
std::string bin(const char* name) {
    return vktest::BinDir() + "/" + name;
}

const std::string kBanner = "\nLinkprobe\n  Based on QSA client/server protocol p1.302.\n";
// The path is part of the expected text, so it must be the very string the program is started
// with.
std::string usage(const std::string& path) {
    return "\nUsage: " + path +
           " <3|2|1|0>  \n\tCommand bits:\n\t\tbit0: 1 = verbose\n\t\tbit1: 2 = reset "
           "server\n\n\tVerbose and Reset may be OR'd together.\n\tWith or without verbose, "
           "application returns the result of \n\tqsa_test_avane(), which may be useful in a "
           "batch script.\n";
}

TEST(Linkprobe, ArgumentsAndResults) {
    const std::string p = bin("Linkprobe");
    // The argument is a bit mask: "3" is 1 + 2, so it tests and then resets. "4" sets neither
    // documented bit and gives the usage text alone, while "5" is 4 + 1, and its verbose bit puts
    // the banner in front.
    struct Case {
        std::vector<std::string> args;
        std::string vanecom;
        std::string out;
        // Plain truncation to eight bits would turn -1121 into 159, so the expected 255 pins down
        // how the program itself reports a result that is out of range.
        int exit;
    } cases[] = {
        {{}, "ENG", kBanner + usage(p), 0},
        {{"4"}, "ENG", usage(p), 0},
        {{"5"}, "ENG", kBanner + usage(p), 0},
        {{"0"}, "ENG", "", 1},
        {{"2"}, "ENG", "", 1}, // the reset result, quietly
        {{"1"}, "ENG", kBanner + "\n  Testing ... \n  Result = 1.\n", 1},
        {{"3"},
         "ENG",
         kBanner + "\n  Testing ... \n  Result = 1.\n\n  Resetting ... result = RESET.\n",
         1},
        {{"0"}, "none-such", "", 255}, // -1121 does not fit an exit status
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{p};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // "none-such" is only a marker in the table; the child receives a USB setting that cannot
        // be opened.
        auto r = RunProcess(argv, {{"VANECOM", c.vanecom == "none-such" ? "USB$abc" : c.vanecom}});
        // The case without arguments has no args[0] to name in the failure message.
        EXPECT_EQ(r.out, c.out) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.exitCode, c.exit) << (c.args.empty() ? "" : c.args[0]);
    }
    // The same failing connection, now verbose: the negative result goes to standard output and
    // the explanation to standard error. Comparing rfind at position 0 with 0 tests for a prefix.
    auto failed = RunProcess({p, "1"}, {{"VANECOM", "USB$abc"}});
    EXPECT_NE(failed.out.find("Result = -"), std::string::npos);
    EXPECT_EQ(failed.err.rfind("FAILED:\n\t", 0), 0u) << failed.err;
}

TEST(Duolis, FlagsAndUsage) {
    const std::string p = bin("Duolis");
    auto r = RunProcess({p, "/q"}, {{"VANECOM", "ENG"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("PRAXO project 1 simulator"), std::string::npos);
    EXPECT_NE(r.out.find("USAGE:> " + p + " [/flag] ..."), std::string::npos);
    // a key on standard input ends the run; /x turns the second listener
    auto run = RunProcess({p, "/x", "plain"}, {{"VANECOM", "ENG"}}, std::chrono::seconds(20), "k");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Turning the second listener BACKWARDS"), std::string::npos);
    EXPECT_EQ(run.out.find("Loading wavefiles to replace"), std::string::npos);
}

using vktest::PtyProgram;

TEST(Gyrelle, KeyPressEndsTheOrbit) {
    PtyProgram g({bin("Gyrelle")}, {{"VANECOM", "ENG"}});
    // Seeing a few steps of the orbit first shows that the loop is running before the key is sent.
    ASSERT_TRUE(g.waitFor("Azim:    5", std::chrono::seconds(10))) << g.output;
    ASSERT_EQ(write(g.master, "q", 1), 1);
    ASSERT_TRUE(g.waitFor("qsa_close(0,0) ... success.", std::chrono::seconds(10))) << g.output;
    EXPECT_EQ(g.waitExit(std::chrono::seconds(10)), 0);
    // The output gathered since the start is kept, so a line printed long before the key press can
    // still be checked here.
    EXPECT_NE(g.output.find("qsa_ctrl_wave(0,velkor.wav,WaveCTRL_LOOP) ... success."),
              std::string::npos);
}

TEST(Gyrelle, OrbitsAgainstTheServer) {
    // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it holds
    // the real directory name.
    char d[] = "/tmp/vkgyrelle-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    const std::string journal = std::string(d) + "/journal.jsonl";
    {
        // The server lives in this inner block so that it is gone before its journal directory is
        // removed.
        vktest::BackgroundProcess server({bin("vkrenderd"), "--journal", journal});
        ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
        PtyProgram g({bin("Gyrelle")}, {{"VANECOM", "TCP@127.0.0.1$1"}});
        // the azimuth counts up to 180 and wraps round to -180
        ASSERT_TRUE(g.waitFor("Azim:  180", std::chrono::seconds(20))) << g.output;
        // The number is padded to four characters, so one space before -17 matches only -170 to
        // -179. A plain -17 would have two spaces, and -180 does not match. Accepting ten values
        // avoids depending on one exact step.
        ASSERT_TRUE(g.waitFor("Azim: -17", std::chrono::seconds(10))) << g.output;
        ASSERT_EQ(write(g.master, " ", 1), 1);
        ASSERT_TRUE(g.waitFor("qsa_close(0,0) ... success.", std::chrono::seconds(10))) << g.output;
        EXPECT_EQ(g.waitExit(std::chrono::seconds(10)), 0);
        // Another process writes the journal, so the test waits for the line. Azimuth 0 puts the
        // source at x = 50, y = 0, z = 5, and the checks below look for the operation and source
        // number in that same line.
        std::string orbit = vktest::WaitForFileLine(journal, R"("pose":[50,0,5,0,0,0])");
        EXPECT_NE(orbit.find(R"("op":"locate_source")"), std::string::npos) << orbit;
        EXPECT_NE(orbit.find(R"("source":0)"), std::string::npos) << orbit;
    }
    vktest::RunProcess({"rm", "-rf", d});
}

TEST(Gyrelle, OneOrbitLeavesABinauralMixThatFollowsIt) {
    char d[] = "/tmp/vkorbit-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    const std::string out = d;
    {
        PtyProgram g({bin("Gyrelle")}, {{"VANECOM", "ENG"}, {"VELKOR3D_OUT", out}});
        ASSERT_TRUE(g.waitFor("Azim: -17", std::chrono::seconds(30))) << g.output;
        // The search starts at the end of what has been printed so far. Otherwise the zero from
        // the start of the run would match at once, and the recording would not cover a whole
        // orbit.
        ASSERT_TRUE(g.waitFor("Azim:    0", std::chrono::seconds(30), g.output.size())) << g.output;
        ASSERT_EQ(write(g.master, "q", 1), 1);
        ASSERT_TRUE(g.waitFor("qsa_close(0,0) ... success.", std::chrono::seconds(10)));
        // The recording is read only after the program has exited.
        EXPECT_EQ(g.waitExit(std::chrono::seconds(10)), 0);
    }
    // The orbiting source starts in front and passes the left ear (+y), the back, then the
    // right ear, while the second source stays to the right: the level difference rises and
    // falls with the sine of the orbit's azimuth.
    std::vector<double> ild = vktest::InterauralLevels(out + "/listener0.wav");
    // Enough blocks for a meaningful correlation; it also keeps the divisions by n below away from
    // zero.
    ASSERT_GT(ild.size(), 30u);
    const size_t n = ild.size();
    double mean = 0, half[2] = {0, 0};
    // Integer division picks the half: with n = 40, i = 19 gives 38 / 40 = 0 and i = 20 gives 40 /
    // 40 = 1.
    for (size_t i = 0; i < n; ++i) mean += ild[i] / double(n), half[2 * i / n] += ild[i];
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
        // Treats the recording as one orbit and takes each block at its middle: with n = 40, block
        // 0 is at 4.5 degrees and block 9 at 85.5, near the left-ear peak. These sines sum to zero
        // over the orbit, so only y needs its mean removed.
        double x = std::sin(2 * M_PI * (double(i) + 0.5) / double(n)), y = ild[i] - mean;
        sxy += x * y, sxx += x * x, syy += y * y;
    }
    // The correlation coefficient ignores scale, so it checks only the shape; the next check
    // demands that the left half is also clearly louder on the left.
    EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.5);
    EXPECT_GT(half[0] / double(n / 2) - half[1] / double(n - n / 2), 3.0);
    vktest::RunProcess({"rm", "-rf", out});
}

TEST(Conalis, SpacePausesAndAnotherKeyEnds) {
    PtyProgram c({bin("Conalis")}, {{"VANECOM", "ENG"}});
    ASSERT_TRUE(c.waitFor("Cone= 10\tOrbit=   3", std::chrono::seconds(10))) << c.output;
    ASSERT_EQ(write(c.master, " ", 1), 1);
    // Leaves the program paused for a moment, so that the two spaces arrive as separate key
    // presses.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(c.master, " ", 1), 1); // resumes
    // Orbit 15 can be reached only if the second space really resumed the motion.
    ASSERT_TRUE(c.waitFor("Orbit=  15", std::chrono::seconds(10))) << c.output;
    // Both keys arrive in one write, so the second must still be noticed while the program is
    // paused.
    ASSERT_EQ(write(c.master, " x", 2), 2); // pause, then end
    ASSERT_TRUE(c.waitFor("Loop exited.", std::chrono::seconds(10))) << c.output;
    ASSERT_TRUE(c.waitFor("qsa_close(0,-1) ... success.", std::chrono::seconds(10))) << c.output;
    EXPECT_EQ(c.waitExit(std::chrono::seconds(10)), 0);
}

// The process id keeps concurrent test runs apart. Publishers and Sentrel must be given the same
// prefix to find each other.
std::string shmPrefix() {
    return "sentrel" + std::to_string(getpid()) + "_";
}

// The caller owns the returned process. EXPECT is used because ASSERT cannot be used in a function
// that returns a value.
vktest::BackgroundProcess* publisher(int device, const std::string& pose,
                                     const std::string& prefix) {
    auto* p = new vktest::BackgroundProcess(
        {bin("trakpub"), "-d", std::to_string(device), "-r", "100", "-t", "20", "-p", pose},
        {{"VK_SHM_PREFIX", prefix}});
    EXPECT_TRUE(p->WaitForOutput("ready")) << p->Err();
    return p;
}

TEST(Sentrel, FollowsTwoTrackers) {
    const std::string prefix = shmPrefix();
    std::unique_ptr<vktest::BackgroundProcess> a(publisher(0, "1,2,3,0.5,0,0", prefix));
    std::unique_ptr<vktest::BackgroundProcess> b(publisher(1, "4,5,6,0,0.25,0", prefix));
    PtyProgram s({bin("Sentrel")}, {{"VANECOM", "ENG"}, {"VK_SHM_PREFIX", prefix}});
    // Angles are published in radians and shown in degrees: 0.5 becomes 28.6 and 0.25 becomes
    // 14.3. The bytes C2 B0 are the UTF-8 degree sign. Both poses must appear in one line, so both
    // trackers are being read together.
    const std::string line = "  1.0,  2.0,  3.0   28.6\xC2\xB0   0.0\xC2\xB0   0.0\xC2\xB0|"
                             "  4.0,  5.0,  6.0    0.0\xC2\xB0  14.3\xC2\xB0   0.0\xC2\xB0";
    ASSERT_TRUE(s.waitFor(line, std::chrono::seconds(10))) << s.output;
    ASSERT_EQ(write(s.master, "k", 1), 1);
    ASSERT_TRUE(s.waitFor("qsa_close(0,-1) ... success.", std::chrono::seconds(10))) << s.output;
    EXPECT_EQ(s.waitExit(std::chrono::seconds(10)), 0);
}

TEST(Sentrel, SecondTrackerMissing) {
    const std::string prefix = shmPrefix();
    std::unique_ptr<vktest::BackgroundProcess> a(publisher(0, "1,2,3,0,0,0", prefix));
    auto r = RunProcess({bin("Sentrel")}, {{"VANECOM", "ENG"}, {"VK_SHM_PREFIX", prefix}});
    // Only device 0 is published, so the station mask of device 1 is empty and the message names
    // Instrument 1.
    EXPECT_NE(r.out.find("Requested station 0 isn't in current station mask: 0x0\n"
                         "Make sure ZET is running, and is sending data to Instrument 1, Bin 0, "
                         "and Station 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.exitCode, 1);
}

// A failure once the first listener is open releases it.
TEST(Sentrel, SecondInitFailureReleasesTheFirstListener) {
    char d[] = "/tmp/vksentrel-XXXXXX";
    ASSERT_NE(mkdtemp(d), nullptr);
    const std::string journal = std::string(d) + "/journal.jsonl";
    {
        // The fault settings let one status request pass and spoil the next, so the first listener
        // opens and the second does not.
        vktest::BackgroundProcess server({bin("vkrenderd"), "--journal", journal, "--fault",
                                          "status", "--fault-after", "1", "--fault-count", "1"});
        ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
        auto r = RunProcess({bin("Sentrel")}, {{"VANECOM", "TCP@127.0.0.1$1"}});
        EXPECT_NE(r.out.find("\nSentrel: qsa_init of Head 2 failed"), std::string::npos) << r.out;
        EXPECT_EQ(r.exitCode, 1);
        // The journal proves that the close reached the server, which the program's own output
        // could not.
        std::string close = vktest::WaitForFileLine(journal, R"("op":"close")");
        EXPECT_NE(close.find(R"("head":-1)"), std::string::npos) << close;
    }
    vktest::RunProcess({"rm", "-rf", d});
}

} // namespace

int main(int argc, char** argv) {
    // vkrenderd listens on its fixed port in a network namespace of this test's own
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
