// VkZET_LT as a program: exit codes, the simulator publishing for trakpeek, the stop signals,
// the console keys on a pseudo-terminal and the joystick on a FIFO.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "PtyProgram.h"
#include "ShmTestEnv.h"

#include "ASyncTrakSlave.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vktest::BinDir;
using vktest::RunProcess;

// Starts the server as a separate process, mostly with the simulator as device 8 so that no port
// is needed, and judges it from outside by exit status, printed text and shared memory. Runs that
// should end by themselves go through RunProcess; longer ones are kept going while a reader
// attaches, waits for a number of frames and then looks at the values. The reader's index is one
// less than the server's -w number. After the stop, two of the tests check that the reader sees
// the bin as no longer active.
std::string bin(const char* name) {
    return BinDir() + "/" + name;
}

class ServerProcessTest : public vktest::ShmTest {
protected:
    // Waits until the bin of device 0 has published n frames.
    static bool waitFrames(ASyncTrakSlave& r, unsigned n) {
        // Gives up after about five seconds. The count is absolute, so a caller that wants new
        // frames adds the present count to n.
        for (int i = 0; i < 500; ++i) {
            if (r.Active() && r.Count() >= n) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(ServerProcessTest, RefusedCommandLineAndUnbuiltDevice) {
    auto r = RunProcess({bin("VkZET_LT"), "-x", "1"});
    // An exit status keeps the low eight bits, so -1 arrives as 255 and -2 as 254.
    EXPECT_EQ(r.exitCode, 255); // -1
    EXPECT_NE(r.err.find("\n\nUSAGE: "), std::string::npos) << r.err;
    r = RunProcess({bin("VkZET_LT"), "-d", "13", "-p", "3"});
    EXPECT_EQ(r.exitCode, 254); // -2
    EXPECT_NE(r.err.find("\nDevice (TYPE=13 GPS NMEA Standard) not supported."), std::string::npos)
        << r.err;
    r = RunProcess({bin("VkZET_LT"), "-d", "5"});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_NE(r.err.find("\nDevice (TYPE=5 Spatial Systems) not supported."), std::string::npos);
}

TEST_F(ServerProcessTest, SharedMemoryThatCannotOpenEndsWithTheFailureCode) {
    // A name with a slash in it cannot be a shared-memory object
    auto r = RunProcess({bin("VkZET_LT"), "-d", "8", "-w", "1"}, {{"VK_SHM_PREFIX", "no/such"}},
                        std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 254) << r.err;
    EXPECT_NE(r.err.find("\n\aZET failed to open. "), std::string::npos) << r.err;
}

TEST_F(ServerProcessTest, SimulatorPublishesForTrakpeekAndClosesOnSigterm) {
    // Mask 0xF selects stations 0 to 3, which is why the output below must show that mask and a
    // station 3.
    vktest::BackgroundProcess server({bin("VkZET_LT"), "-d", "8", "-s", "0xF", "-w", "1"});
    ASSERT_TRUE(server.Started());
    ASyncTrakSlave reader(0, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(waitFrames(reader, 5)) << server.Err();
    auto peek = RunProcess({bin("trakpeek"), "-d", "0", "-b", "0", "-f", "100", "--stats"});
    ASSERT_EQ(peek.exitCode, 0) << peek.out;
    for (const char* line : {"descriptor VkTrakTraject", "station_mask 0x0000000F", "gaps 0",
                             "frames 100", "station 3:"})
        EXPECT_NE(peek.out.find(line), std::string::npos) << line;
    // The leading newline ties the match to the start of a line; the same six characters are
    // skipped before the number is read.
    const size_t at = peek.out.find("\nrate ");
    ASSERT_NE(at, std::string::npos);
    const double rate = std::atof(peek.out.c_str() + at + 6);
    EXPECT_GT(rate, 20); // 16 ms pause and 1 ms per station: about 50 frames a second
    EXPECT_LT(rate, 80);
    EXPECT_EQ(server.Stop(), 0);
    const std::string err = server.Err();
    EXPECT_NE(err.find("frames sampled."), std::string::npos) << err;
    EXPECT_NE(err.find("\n\tZET (SMID 1) closed. "), std::string::npos) << err;
    EXPECT_FALSE(reader.Active());
}

TEST_F(ServerProcessTest, ConsoleKeysOnATerminal) {
    // Mask 0x9 selects stations 0 and 3; station 3 is the one the arrow keys move.
    vktest::PtyProgram zet({bin("VkZET_LT"), "-d", "8", "-s", "0x9", "-w", "2"});
    ASyncTrakSlave reader(1, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(zet.waitFor("Running ...", 10s)) << zet.output;
    ASSERT_TRUE(waitFrames(reader, 2));
    // Marks where the output stands now, so a wait cannot be satisfied by text printed before the
    // key was sent.
    size_t from = zet.output.size();
    // The sequence starts with the same byte as the Esc key that ends the program below, so the
    // server must recognise the whole of it to keep running.
    zet.send("\x1bOP"); // F1
    ASSERT_TRUE(zet.waitFor("VkZET Console Interaction:", 2s, from)) << zet.output;
    EXPECT_TRUE(zet.waitFor("<L>        Launch a Marker on selected Receptor", 1s, from));
    // Up moves the keyboard station along x, Down back; neither is read as a letter
    from = zet.output.size();
    zet.send("\x1b[A");
    ASSERT_TRUE(zet.waitFor("(  1.000,  0.000,  0.000;", 2s, from)) << zet.output;
    unsigned seen = reader.Count();
    vctr6 v;
    // v is looked at only after Get has succeeded. The loop allows about a second for the change
    // to reach shared memory after it was printed.
    for (int i = 0; i < 100 && !(reader.Get(3, v) && v.x == 1.0f); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    from = zet.output.size();
    zet.send("\x1b[B");
    ASSERT_TRUE(zet.waitFor("(  0.000,  0.000,  0.000;", 2s, from)) << zet.output;
    EXPECT_EQ(zet.output.find("phase-stepped", from), std::string::npos);
    EXPECT_GT(reader.Count(), seen);
    // Space shows the newest message (at most 255 characters): the start-up report's last
    // line or the running line, whichever came last
    from = zet.output.size();
    zet.send(" ");
    ASSERT_TRUE(zet.waitFor("\r\n", 2s, from));
    // Waits for text that is not expected to come: the result is ignored, and the 200 ms let the
    // rest of the message arrive.
    zet.waitFor("\x01never", 200ms);
    const std::string shown = zet.output.substr(from);
    EXPECT_TRUE(shown.find("Running ...  ") != std::string::npos ||
                shown.find("\tSensor4: ") != std::string::npos)
        << shown;
    // A digit is the console's own key
    from = zet.output.size();
    zet.send("3");
    EXPECT_TRUE(zet.waitFor("(Launch receptor(3) set.)", 2s, from)) << zet.output;
    const auto t0 = std::chrono::steady_clock::now();
    // A lone escape byte ends the server. The wait allows three seconds so that a slow exit shows
    // up as a failed time check and not as a missing status.
    zet.send("\x1b");
    EXPECT_EQ(zet.waitExit(3000ms), 0) << zet.output;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE(reader.Active());
}

TEST_F(ServerProcessTest, JoystickButtonsReachTheBin) {
    // A writable array, because mkdtemp puts the final name into it.
    char dir[] = "/tmp/vkjs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/js0";
    // Held by pointer so that the joystick can be ended in the middle of the test.
    auto joystick = std::make_unique<vktest::BackgroundProcess>(
        std::vector<std::string>{bin("vkjoystick"), fifo, "--buttons", "4", "--press", "1,3"});
    // The FIFO has to be in place before the server starts and looks for js0 in that folder.
    ASSERT_TRUE(joystick->WaitForOutput("waiting for a reader"));
    vktest::BackgroundProcess server(
        {bin("VkZET_LT"), "-d", "8", "-s", "0x1", "-w", "3", "-j", "1"},
        {{"VK_JOYSTICK_DIR", dir}});
    ASyncTrakSlave reader(2, 1);
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(waitFrames(reader, 3)) << server.Err();
    EXPECT_NE(server.Err().find("\tJoystick(1) booted ... "), std::string::npos) << server.Err();
    // Buttons are numbered from one on the command line: 1 and 3 set bits 0 and 2, which gives
    // 0x5.
    EXPECT_EQ(reader.DigiState(), 0x5u);
    EXPECT_TRUE(reader.Flags() & 0x1000);
    joystick.reset(); // SIGTERM: the FIFO loses its writer
    const unsigned count = reader.Count();
    // Five more frames after the writer has gone give the server time to notice and clear the
    // flag.
    ASSERT_TRUE(waitFrames(reader, count + 5));
    EXPECT_FALSE(reader.Flags() & 0x1000);
    EXPECT_EQ(server.Stop(), 0);
    rmdir(dir);
}

} // namespace
