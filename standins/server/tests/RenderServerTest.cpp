// vkrenderd renders: a client over TCP, and one over RPC, plays a wave, reads real levels,
// records the mix and finds the listener's sound in the output folder. Runs in a network
// namespace of its own.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "QsaVaneRPC.h"
#include "QsaVaneTCP.h"
#include "SoundFile.h"
#include "SoundTestTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Polls the server until `done` holds; the server renders in real time.
bool eventually(const std::function<bool()>& done) {
    // The steady clock keeps the ten-second limit independent of changes to the wall clock. The
    // condition is tried about every 20 ms and may be called many times, so it has to bear
    // repeating.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Records a third of a second of the listener's mix, as the growing output file shows, and
// saves the take under `take`.
void recordAThirdOfASecond(QsaVaneUni& c, const fs::path& dir, const char* take) {
    // The last value bounds the take at 5 seconds, which the TCP test checks as 5 * 48000 frames.
    int config[12] = {48, 0, 5};
    int recorder = 0;
    // A fatal failure leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(c.create_recorder(config, &recorder), 1);
    EXPECT_EQ(c.ctrl_recorder(recorder, 1), 1);
    // A file that is missing or cannot be read yet counts as 0 frames, so polling simply goes on.
    auto mixFrames = [&] {
        vkrender::SoundData d;
        return vkrender::ReadSoundFile((dir / "out/listener0.wav").string(), &d, nullptr)
                   ? d.frames()
                   : 0;
    };
    // Counted only after the recorder has started, so the 16000 further frames, a third of a
    // second at 48000 a second, are rendered while it runs.
    const size_t startFrames = mixFrames();
    EXPECT_TRUE(eventually([&] { return mixFrames() >= startFrames + 16000; }));
    // The order matters: the take is ended, then saved under its name, and only then is the
    // recorder given up, since saving needs its number.
    EXPECT_EQ(c.ctrl_recorder(recorder, 2), 1);
    EXPECT_EQ(c.save_recording(recorder, take), 1);
    EXPECT_EQ(c.destroy_recorder(recorder), 1);
}

TEST(RenderServer, PlaysRecordsAndWritesTheListenersMix) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/vkrenderd-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    vktest::BackgroundProcess server({vktest::BinDir() + "/vkrenderd", "--tcp", "2", "--out",
                                      (dir / "out").string(), "--store", (dir / "store").string()});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();
    // The test waves must already be in the store when the server says it is listening; nothing
    // waits for them here.
    EXPECT_TRUE(fs::exists(dir / "store/waves/test/pinknoise.wav"));

    QsaVaneTCP c(nullptr, 2);
    ASSERT_EQ(c.init(12, 0, 4, 0), 4);
    EXPECT_EQ(c.query_head(0, 22, 0, nullptr), 2);
    QsaWaveHandle* wave = c.open_wave("test\\whitenoise.wav", 0);
    ASSERT_NE(wave, nullptr);
    // A name that climbs out of the wave folder yields no handle.
    EXPECT_EQ(c.open_wave("..\\outside.wav", 0), nullptr);
    EXPECT_EQ(wave->real20, 48000.0f);
    // A value of the client's own in the handle; it is compared again after a status call to show
    // that the call leaves it alone.
    wave->user = 77;
    float left[6] = {0, 2, 0, 0, 0, 0};
    c.locate_source(0, left);
    EXPECT_EQ(c.ctrl_wave(0, wave, 6, nullptr), 1);
    c.update_audio();

    float level = -120;
    // The level starts at -120, so the condition cannot hold before a real reading arrives. It is
    // compared only when the call has answered 1.
    ASSERT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level > -25; }))
        << level;
    float sinks[2] = {0, 0};
    // Channel 0 must lead by more than 6 dB, as the source is on the left: -20 against -27 passes,
    // -20 against -25 does not.
    ASSERT_TRUE(eventually([&] {
        return c.query_head(0, 23, 2, sinks) == 1 && sinks[0] > sinks[1] + 6;
    })) << sinks[0]
        << " " << sinks[1];
    EXPECT_EQ(c.ctrl_wave(0, wave, 8, nullptr), 6);
    EXPECT_EQ(wave->user, 77);

    ASSERT_NO_FATAL_FAILURE(recordAThirdOfASecond(c, dir, "takes\\server"));

    EXPECT_EQ(c.ctrl_wave(0, wave, 7, nullptr), 1);
    // Exact equality is meant: after the stop the meter has to fall to its floor of -120, not
    // merely get quieter.
    EXPECT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level == -120; }))
        << level;
    EXPECT_EQ(c.close_wave(wave), 1);
    EXPECT_EQ(c.close(12, 0), 1);

    vkrender::SoundData take, mix;
    ASSERT_TRUE(
        vkrender::ReadSoundFile((dir / "store/waves/takes/server.wav").string(), &take, nullptr));
    EXPECT_EQ(take.channels, 2);
    // A quarter of a second, below the third waited for, which leaves 4000 frames of slack for
    // starting and stopping the recorder.
    EXPECT_GT(take.frames(), 12000u);
    EXPECT_LE(take.frames(), 5u * 48000); // the longest take the configuration allows
    EXPECT_GT(vktest::RmsDb(take, 0), vktest::RmsDb(take, 1) + 6);
    ASSERT_TRUE(vkrender::ReadSoundFile((dir / "out/listener0.wav").string(), &mix, nullptr));
    EXPECT_EQ(mix.channels, 2);
    EXPECT_GT(vktest::RmsDb(mix, 0), vktest::RmsDb(mix, 1) + 6);
    EXPECT_GT(vktest::RmsDb(mix, 0), -40);

    // The server is stopped before its folders are removed, as it writes into them while it runs.
    // With the error code, remove_all reports a failure there instead of throwing, so leftovers do
    // not fail the test.
    server.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Over RPC the same sound: the procedures reach the renderer as the messages do.
TEST(RenderServer, RpcClientPlaysAndIsMixedToTheOutputFolder) {
    char templ[] = "/tmp/vkrenderd-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    vktest::BackgroundProcess server({vktest::BinDir() + "/vkrenderd", "--rpc", "1", "--out",
                                      (dir / "out").string(), "--store", (dir / "store").string()});
    ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();

    QsaVaneRPC c("127.0.0.1", 1);
    ASSERT_EQ(c.init(12, 0, 4, 0), 4);
    EXPECT_EQ(c.open_wave("..\\outside.wav", 0), nullptr);
    QsaWaveHandle* wave = c.open_wave("test\\pinknoise.wav", 0);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->real20, 48000.0f);
    float left[6] = {0, 2, 0, 0, 0, 0}; // +90 degrees
    c.locate_source(0, left);
    EXPECT_EQ(c.ctrl_wave(0, wave, 6, nullptr), 1);
    c.update_audio();
    EXPECT_EQ(c.ctrl_wave(0, wave, 8, nullptr), 6); // playing, looping

    // Starting at -120 keeps the wait below from passing on anything but an answered reading above
    // -60.
    float level = -120;
    ASSERT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level > -60; }))
        << level;
    EXPECT_EQ(c.query_head(0, 22, 0, nullptr), 2);
    float sinks[2] = {0, 0};
    ASSERT_TRUE(eventually([&] {
        return c.query_head(0, 23, 2, sinks) == 1 && sinks[0] > sinks[1] + 6;
    })) << sinks[0]
        << " " << sinks[1];
    ASSERT_NO_FATAL_FAILURE(recordAThirdOfASecond(c, dir, "takes\\rpc"));

    EXPECT_EQ(c.ctrl_wave(0, wave, 7, nullptr), 1);
    // The status is 0 at once after the stop, while the meter below is polled until it reaches its
    // floor.
    EXPECT_EQ(c.ctrl_wave(0, wave, 8, nullptr), 0);
    EXPECT_TRUE(eventually([&] { return c.pmeter_source(0, &level) == 1 && level == -120; }))
        << level;
    EXPECT_EQ(c.close_wave(wave), 1);
    EXPECT_EQ(c.close(12, 0), 1);

    vkrender::SoundData take, mix;
    ASSERT_TRUE(
        vkrender::ReadSoundFile((dir / "store/waves/takes/rpc.wav").string(), &take, nullptr));
    EXPECT_GT(take.frames(), 12000u);
    ASSERT_TRUE(vkrender::ReadSoundFile((dir / "out/listener0.wav").string(), &mix, nullptr));
    EXPECT_EQ(mix.channels, 2);
    EXPECT_GT(vktest::RmsDb(mix, 0), vktest::RmsDb(mix, 1) + 6);
    EXPECT_GT(vktest::RmsDb(mix, 0), -40);

    server.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

int main(int argc, char** argv) {
    // Entered before any test starts a server, as the tests use fixed server numbers; on failure
    // the program ends with 1 and runs none.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
