// The render thread on a clock the test advances, with control calls from other threads.
#include "RenderThread.h"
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

} // namespace
