// The engine library loaded by the client library in a child process writes the mix.
#include "BackgroundProcess.h"
#include "JackTestServer.h"
#include "ProcessRunner.h"
#include "SoundFile.h"
#include "SoundTestTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using vkrender::SoundData;

namespace {

using vktest::TempDir;

// Runs the whole chain in a child process with its own store and output folder, then checks the
// meter's printed level and the file left behind. The source stands off to one side, so a correct
// mix has channel 0 clearly louder than channel 1.
TEST(EngineLibrary, WritesEachListenersMixWhereVelkor3dOutSays) {
    TempDir dir;
    fs::path script = dir.path / "calls.txt";
    std::ofstream(script) << "init 12 0 2 0\n"
                             "open_wave test\\whitenoise.wav 0\n"
                             "locate_source 0 0 2 0 0 0 0\n"
                             "ctrl_wave 0 1 6\n"
                             "update_audio\n"
                             "client_nap 500\n"
                             "pmeter_source 0\n"
                             "close 0 0\n";
    auto r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "-f", script.string()},
                                {{"VANECOM", "ENG"},
                                 {"VELKOR3D_OUT", (dir.path / "out").string()},
                                 {"VELKOR3D_STORE", (dir.path / "store").string()}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = vktest::Lines(r.out);
    // Each call prints a line, and pmeter_source is the seventh call, so its level is at index 6.
    ASSERT_GE(lines.size(), 7u) << r.out;
    EXPECT_GT(std::stod(lines[6]), -30) << r.out; // the meter's level while it played
    SoundData mix;
    ASSERT_TRUE(vkrender::ReadSoundFile((dir.path / "out/listener0.wav").string(), &mix, nullptr));
    ASSERT_EQ(mix.channels, 2);
    // At 48000 frames a second this asks for more than a tenth of a second, which leaves over 2400
    // frames to measure after the first 2400 are skipped below.
    ASSERT_GT(mix.frames(), 4800u);
    // A lead of 6 dB means about twice the amplitude.
    EXPECT_GT(vktest::RmsDb(mix, 0, 2400, mix.frames()),
              vktest::RmsDb(mix, 1, 2400, mix.frames()) + 6);
}

// VELKOR3D_JACK names a running server: the listener sounds on the library's JACK ports; with
// no such server the library says so on one line and writes its files.
TEST(EngineLibrary, PlaysThroughTheJackServerVelkor3dJackNames) {
    // The test needs a real server, so it is skipped where jackd is not installed.
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer jack;
    ASSERT_TRUE(jack.WaitReady()) << jack.Err();
    TempDir dir;
    fs::path script = dir.path / "calls.txt";
    std::ofstream(script) << "init 12 0 2 0\n"
                             "open_wave test\\whitenoise.wav 0\n"
                             "locate_source 0 0 2 0 0 0 0\n"
                             "ctrl_wave 0 1 6\n"
                             "update_audio\n"
                             "client_nap 20000\n"
                             "close 0 0\n";
    vktest::JackCapture capture(jack.Name());
    ASSERT_TRUE(capture.ok());
    {
        // Runs in the background because the engine's ports exist only while the child lives; the
        // long nap keeps it alive until the capture is done.
        vktest::BackgroundProcess call({vktest::BinDir() + "/vkcall", "-f", script.string()},
                                       {{"VANECOM", "ENG"},
                                        {"VELKOR3D_JACK", jack.Name()},
                                        {"VELKOR3D_STORE", (dir.path / "store").string()}});
        // The port appears only after the child has started and run init, so it is polled for
        // before connecting.
        ASSERT_TRUE(vktest::Eventually([&] {
            return jack_port_by_name(capture.client(), "Velkor3D:listener0_R") != nullptr;
        })) << call.Err();
        ASSERT_TRUE(capture.Connect("Velkor3D:listener0_L", "Velkor3D:listener0_R"));
        capture.SumAfter(4 * 1024);
        ASSERT_TRUE(vktest::Eventually([&] { return capture.Summed() >= 12000; }));
        // An empty stderr shows that the server was found, since falling back to files prints a
        // line.
        EXPECT_EQ(call.Err(), "");
    } // the nap is cut short
    // Mean squares are powers, so a factor of 4 is about 6 dB, the same margin as in the file
    // test.
    EXPECT_GT(capture.MeanSquare(0), 4 * capture.MeanSquare(1))
        << capture.MeanSquare(0) << " " << capture.MeanSquare(1);
    // The ratio alone could also hold for two nearly silent channels, so the louder one must reach
    // a minimum level too.
    EXPECT_GT(capture.MeanSquare(0), 1e-4);

    fs::path shortScript = dir.path / "short.txt";
    // Opens and closes a listener without playing a wave, which is enough to make the engine write
    // a file.
    std::ofstream(shortScript) << "init 12 0 2 0\nclient_nap 100\nclose 0 0\n";
    auto r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "-f", shortScript.string()},
                                {{"VANECOM", "ENG"},
                                 {"VELKOR3D_JACK", "vktest_absent_server"},
                                 {"VELKOR3D_OUT", (dir.path / "out").string()},
                                 {"VELKOR3D_STORE", (dir.path / "store").string()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compares all of stderr, so any extra message from the JACK library would fail the test.
    EXPECT_EQ(r.err, "Velkor3D: no JACK server vktest_absent_server; rendering to files only\n");
    EXPECT_TRUE(fs::exists(dir.path / "out/listener0.wav"));
}

} // namespace
