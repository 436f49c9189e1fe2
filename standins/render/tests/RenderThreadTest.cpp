// The render thread on a clock the test advances, with control calls from other threads.
#include "RenderThread.h"
#include "JackRenderClock.h"
#include "MixRing.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace vkrender;

namespace {

TEST(RenderThread, RendersWhatTheClockMakesDueWhileOthersControl) {
    char templ[] = "/tmp/vkrender-thread-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    SoundData d;
    ASSERT_TRUE(GenerateTestSignal("test/sine440.wav", 48000, &d));
    fs::create_directories(dir / "test");
    ASSERT_TRUE(WriteSoundFile((dir / "test/sine440.wav").string(), d, true, nullptr));

    RenderConfig c;
    c.waveDir = dir.string();
    c.outDir = (dir / "out").string();
    Renderer renderer(c);
    ASSERT_TRUE(renderer.OpenListener(0));
    int wave = renderer.OpenWave("test\\sine440.wav", -1, nullptr);
    ASSERT_GT(wave, 0);
    renderer.ControlWave(wave, 0, kWavePlayLooped, nullptr, nullptr);

    auto clock = std::make_shared<ManualRenderClock>();
    RenderThread thread(renderer, clock);
    const int64_t block = renderer.blockFrames();

    std::atomic<bool> done{false};
    std::vector<std::thread> controllers;
    for (int t = 0; t < 3; ++t)
        controllers.emplace_back([&, t] {
            int i = 0;
            while (!done.load()) {
                float a = float(i++) * 0.01f;
                renderer.SetSourcePose(t, {2 * std::cos(a), 2 * std::sin(a), 0, 0, 0, 0});
                renderer.SetListenerPose(0, {0, 0, 0, a, 0, 0});
                float level;
                renderer.SourceLevel(0, &level);
                WaveInfo info;
                renderer.ControlWave(wave, 0, kWaveStatus, nullptr, &info);
                if (t == 1) {
                    int w = renderer.OpenWave("test/sine440.wav", -1, nullptr);
                    renderer.ControlWave(w, 2, kWavePlayOnce, nullptr, nullptr);
                    renderer.CloseWave(w);
                }
                if (t == 2) {
                    renderer.Hold(i % 2 == 0);
                    renderer.Commit();
                }
            }
        });

    clock->Advance(40 * block);
    ASSERT_TRUE(clock->WaitRendered(40 * block));
    EXPECT_EQ(renderer.renderedFrames(), 40 * block);
    done = true;
    for (auto& t : controllers) t.join();
    renderer.Hold(false);
    // held blocks stood still; from here on every block moves the wave on
    WaveInfo before, after;
    renderer.GetWave(wave, &before);
    EXPECT_LE(before.position, 40 * block);
    clock->Advance(20 * block);
    ASSERT_TRUE(clock->WaitRendered(60 * block));
    float level = 0;
    renderer.SourceLevel(0, &level);
    EXPECT_NEAR(level, -9.03, 0.3);
    renderer.GetWave(wave, &after);
    EXPECT_EQ(after.position, before.position + 20 * block);

    thread.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Beside a JACK output nothing is due for the thread while the server plays (its callback
// renders); once the server is lost the thread renders on in real time.
TEST(RenderThread, DeviceClockRendersNothingUntilTheDeviceIsLost) {
    RenderConfig c;
    c.blockFrames = 256;
    Renderer renderer(c);
    auto clock = std::make_shared<JackRenderClock>();
    RenderThread thread(renderer, clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(renderer.renderedFrames(), 0);
    clock->Lost();
    while (renderer.renderedFrames() < 4 * 256)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.Stop();

    auto idle = std::make_shared<JackRenderClock>();
    RenderThread stopped(renderer, idle);
    stopped.Stop(); // wakes a thread that never rendered
}

// A device that renders in its own callback (RenderBlockNoWait) while control calls hold the
// scene: it always gets its block, rendered from the last scene, and the counts catch up; the
// listener's file (written by a thread of its own) has every block.
TEST(RenderThread, NoWaitRenderingNeverStopsForAHeldScene) {
    struct Counting : AudioDevice {
        Renderer* attached = nullptr;
        int blocks = 0;
        void Attach(Renderer* r) override { attached = r; }
        void Deliver(const float* const*, int, int) override { ++blocks; }
    };
    char templ[] = "/tmp/vkrender-nowait-XXXXXX";
    fs::path dir = ::mkdtemp(templ);
    RenderConfig c;
    c.blockFrames = 256;
    c.outDir = (dir / "out").string();
    auto device = std::make_shared<Counting>();
    {
        Renderer renderer(c);
        ASSERT_TRUE(renderer.OpenListener(0));
        renderer.RenderBlock(); // written before the device came: that file starts over
        renderer.SetDevice(device);
        EXPECT_EQ(device->attached, &renderer);
        std::atomic<bool> stop{false};
        std::thread control([&] {
            for (int i = 0; !stop.load(); ++i)
                renderer.SetSourcePose(-1, {float(i % 7), 1, 0, 0, 0, 0});
        });
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(renderer.RenderBlockNoWait());
        stop = true;
        control.join();
        EXPECT_EQ(device->blocks, 200);
        ASSERT_TRUE(renderer.RenderBlockNoWait()); // uncontended: publishes every block
        EXPECT_EQ(renderer.renderedFrames(), 202 * 256);
        renderer.SetDevice(nullptr);
        EXPECT_EQ(device->attached, nullptr);
        renderer.SetDevice(device);
    }
    EXPECT_EQ(device->attached, nullptr); // the renderer lets go as it goes
    SoundData written;
    ASSERT_TRUE(ReadSoundFile((dir / "out/listener0.wav").string(), &written, nullptr));
    EXPECT_EQ(written.frames(), size_t(201 * 256));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(MixRing, WrapsKeepsChannelsApartAndRefusesWhatDoesNotFit) {
    MixRing ring(2, 6); // rounded up to 8 frames
    ASSERT_EQ(ring.capacity(), 8);
    float a[5] = {1, 2, 3, 4, 5}, b[5] = {-1, -2, -3, -4, -5};
    const float* in[2] = {a, b};
    float l[8] = {}, r[8] = {};
    float* out[2] = {l, r};
    ASSERT_TRUE(ring.Write(in, 5));
    EXPECT_FALSE(ring.Write(in, 4)); // 9 > 8: nothing written
    EXPECT_EQ(ring.Fill(), 5);
    EXPECT_EQ(ring.Read(out, 3), 3);
    ASSERT_TRUE(ring.Write(in, 5)); // wraps round the end
    const float* silentRight[2] = {a, nullptr};
    EXPECT_FALSE(ring.Write(silentRight, 2)); // one frame of room left
    EXPECT_EQ(ring.Read(out, 8), 7);          // only what is there
    const float wantL[7] = {4, 5, 1, 2, 3, 4, 5}, wantR[7] = {-4, -5, -1, -2, -3, -4, -5};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(l[i], wantL[i]) << i;
        EXPECT_EQ(r[i], wantR[i]) << i;
    }
    ASSERT_TRUE(ring.Write(silentRight, 2));
    float* leftOnly[2] = {l, nullptr};
    EXPECT_EQ(ring.Read(leftOnly, 2), 2);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(ring.Fill(), 0);
}

} // namespace
