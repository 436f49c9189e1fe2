// vkrenderd --jack: a listener a client opens over TCP sounds on the server's JACK ports; with
// no such server it says so on one line and renders on. Runs in a network namespace of its own.
#include "BackgroundProcess.h"
#include "JackTestServer.h"
#include "ProcessRunner.h"
#include "QsaVaneTCP.h"
#include "SoundTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using vktest::TempDir;

TEST(JackServer, OpenListenerSoundsOnTheServersPorts) {
    if (!vktest::OnPath("jackd")) GTEST_SKIP() << "no jackd";
    vktest::JackTestServer jack;
    ASSERT_TRUE(jack.WaitReady()) << jack.Err();
    TempDir dir;
    // The number after --tcp must match the second argument of the client below, 3 in both places,
    // or the two do not meet.
    vktest::BackgroundProcess server({vktest::BinDir() + "/vkrenderd", "--tcp", "3", "--jack",
                                      jack.Name(), "--store", (dir.path / "store").string()});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
    // Checked without waiting, so this line has to be printed before "listening".
    EXPECT_NE(server.Out().find("JACK output as client vkrenderd"), std::string::npos);

    vktest::JackCapture capture(jack.Name());
    ASSERT_TRUE(capture.ok());
    QsaVaneTCP c(nullptr, 3);
    ASSERT_EQ(c.init(12, 0, 4, 0), 4);
    // The source stands two units along the second axis, at +90 degrees, so channel 0 must come
    // out louder than channel 1.
    float left[6] = {0, 2, 0, 0, 0, 0};
    c.locate_source(0, left);
    QsaWaveHandle* wave = c.open_wave("test\\whitenoise.wav", 0);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(c.ctrl_wave(0, wave, 6, nullptr), 1);
    c.update_audio();

    // The server is another process and makes its ports in its own time, so the port is polled for
    // before anything is connected by name.
    ASSERT_TRUE(vktest::Eventually(
        [&] { return jack_port_by_name(capture.client(), "vkrenderd:listener0_R") != nullptr; }));
    ASSERT_TRUE(capture.Connect("vkrenderd:listener0_L", "vkrenderd:listener0_R"));
    capture.SumAfter(4 * 1024);
    ASSERT_TRUE(vktest::Eventually([&] { return capture.Summed() >= 12000; }));
    // A factor of 4 in mean square is about 6 dB, since 10 * log10(4) = 6.02.
    EXPECT_GT(capture.MeanSquare(0), 4 * capture.MeanSquare(1))
        << capture.MeanSquare(0) << " " << capture.MeanSquare(1);
    // The ratio alone would pass on two nearly silent channels, such as 1e-9 against 1e-10; this
    // floor of -40 dB rules that out.
    EXPECT_GT(capture.MeanSquare(0), 1e-4);
    EXPECT_EQ(c.close_wave(wave), 1);
    EXPECT_EQ(c.close(12, 0), 1);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(JackServer, WithoutTheServerOneLineAndFilesOnly) {
    TempDir dir;
    vktest::BackgroundProcess server(
        {vktest::BinDir() + "/vkrenderd", "--tcp", "4", "--jack", "vktest_absent_server", "--store",
         (dir.path / "store").string(), "--out", (dir.path / "out").string()});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
    QsaVaneTCP c(nullptr, 4);
    ASSERT_EQ(c.init(12, 0, 4, 0), 4);
    // The mix file shows that rendering goes on without JACK.
    ASSERT_TRUE(vktest::Eventually([&] { return fs::exists(dir.path / "out/listener0.wav"); }));
    EXPECT_EQ(c.close(12, 0), 1);
    EXPECT_EQ(server.Stop(), 0);
    // Read after Stop, so the count covers what the server wrote while shutting down too.
    auto lines = vktest::Lines(server.Err());
    // Fatal on a mismatch, because lines[0] is indexed next.
    ASSERT_EQ(lines.size(), 1u) << server.Err();
    EXPECT_NE(lines[0].find("no JACK server vktest_absent_server; rendering to files only"),
              std::string::npos)
        << lines[0];
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
