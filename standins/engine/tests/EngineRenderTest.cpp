// The engine library's connection renders real sound: waves, levels, recordings and the
// listener's mix, on a clock the test advances.
#include "EngineConnection.h"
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

// Fixture whose engine runs on a clock that render() advances, with its store and output folders
// in a temporary directory. Each level or position a test reads therefore belongs to a known
// number of rendered frames, not to elapsed time.
class EngineRender : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<vkrender::ManualRenderClock> clock =
        std::make_shared<vkrender::ManualRenderClock>();
    std::unique_ptr<EngineConnection> engine;
    // Frames asked for since the fixture was built. WaitRendered is given this running total, not
    // the size of the last step, so a clock advance that bypasses render() would put the two out
    // of step.
    int64_t advanced = 0;

    void SetUp() override {
        engine = std::make_unique<EngineConnection>(clock, (dir.path / "store").string(),
                                                    (dir.path / "out").string());
    }
    QsaVaneUni& c() { return *engine; }
    // Lets the render thread render `blocks` more blocks and waits until it has.
    void render(int blocks) {
        advanced += int64_t(blocks) * engine->Renderer().blockFrames();
        clock->Advance(int64_t(blocks) * engine->Renderer().blockFrames());
        ASSERT_TRUE(clock->WaitRendered(advanced));
    }
    // Rounds up, so at least the given time is rendered: with blocks of 256 frames, 1.0 s is 187.5
    // blocks and becomes 188.
    int blocksFor(double seconds) {
        return int(std::ceil(seconds * 48000 / engine->Renderer().blockFrames()));
    }
};

TEST_F(EngineRender, WavesPlayInTheMixWithRealLevelsAndPositions) {
    // The third argument asks for a number of sources and the answer is the number granted, 4 here
    // and 2 in the next test.
    ASSERT_EQ(c().init(12, 0, 4, 0), 4);
    EXPECT_EQ(c().query_head(0, 22, 0, nullptr), 2);
    QsaWaveHandle* wave = c().open_wave("test\\whitenoise.wav", 0);
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(wave->name, "test\\whitenoise.wav");
    EXPECT_EQ(wave->real20, 48000.0f);
    // The caller's own field: the check further down shows that it survives while the engine
    // updates the handle's other fields.
    wave->user = 0x5eed;
    // A pose is x, y, z and then three angles. Positive y lies to the listener's left, so sink 0
    // must come out louder than sink 1.
    float left[6] = {0, 2, 0, 0, 0, 0};
    EXPECT_EQ(c().locate_source(0, left), 1);
    // Command 6 starts the wave looping; command 8 later answers 6, which is 4 for playing plus 2
    // for looping.
    EXPECT_EQ(c().ctrl_wave(0, wave, 6, nullptr), 1);
    EXPECT_EQ(c().update_audio(), 1);

    const int blocks = blocksFor(1.0);
    render(blocks);
    float level = 0;
    ASSERT_EQ(c().pmeter_source(0, &level), 1);
    EXPECT_GT(level, -20);
    // Source 1 is granted but has no wave, so it must read exactly -120, the value used for
    // silence.
    float silent = 0;
    c().pmeter_source(1, &silent);
    EXPECT_EQ(silent, -120);
    float sinks[2];
    ASSERT_EQ(c().query_head(0, 23, 2, sinks), 1);
    EXPECT_GT(sinks[0], sinks[1] + 6);                // the source is on the left
    EXPECT_EQ(c().ctrl_wave(0, wave, 8, nullptr), 6); // playing, looping
    // This equality holds because the wave was started before the first block; a render() ahead of
    // command 6 would make the two differ.
    EXPECT_EQ(wave->word4, advanced);                 // frames played
    EXPECT_EQ(wave->user, 0x5eed);

    // Command 1 moves the wave to the frame its argument points to. Without an argument it answers
    // -2, and so does command 4 when it is given one.
    int start = 0;
    EXPECT_EQ(c().ctrl_wave(0, wave, 1, &start), 1);
    EXPECT_EQ(wave->word4, 0);
    EXPECT_EQ(c().ctrl_wave(0, wave, 1, nullptr), -2);
    EXPECT_EQ(c().ctrl_wave(0, wave, 4, &start), -2);
    EXPECT_EQ(c().ctrl_wave(0, wave, 9, nullptr), -1);
    EXPECT_EQ(c().ctrl_wave(0, wave, 12, nullptr), 1);

    // Command 7 stops the wave. The 0.2 s rendered afterwards give the meter time to fall to -120
    // before it is read.
    EXPECT_EQ(c().ctrl_wave(0, wave, 7, nullptr), 1);
    render(blocksFor(0.2));
    c().pmeter_source(0, &level);
    EXPECT_EQ(level, -120);
    EXPECT_EQ(c().ctrl_wave(0, wave, 8, nullptr), 0);
    EXPECT_EQ(c().close_wave(wave), 1);

    EXPECT_EQ(c().close(0, 0), 1);
    render(1); // the render side closes the file
    SoundData mix;
    std::string err;
    ASSERT_TRUE(vkrender::ReadSoundFile((dir.path / "out/listener0.wav").string(), &mix, &err))
        << err;
    ASSERT_EQ(mix.channels, 2);
    // At least, not exactly: the blocks rendered after the stop are in the file as well.
    ASSERT_GE(mix.frames(), size_t(blocks * engine->Renderer().blockFrames()));
    // Measuring starts 4800 frames in, 0.1 s at 48000, so the very start of the sound does not
    // count.
    EXPECT_GT(vktest::RmsDb(mix, 0, 4800, 48000), vktest::RmsDb(mix, 1, 4800, 48000) + 6);
    EXPECT_GT(vktest::RmsDb(mix, 0, 4800, 48000), -30);
}

TEST_F(EngineRender, MovingTheSourceToTheRightMovesTheSound) {
    ASSERT_EQ(c().init(12, 1, 2, 0), 2);
    // A forward slash and no extension here, a backslash and ".wav" in the first test: both
    // spellings must open a wave.
    QsaWaveHandle* wave = c().open_wave("test/pinknoise", 0);
    ASSERT_NE(wave, nullptr);
    float right[6] = {0, -2, 0, 0, 0, 0};
    c().locate_source(1, right);
    c().ctrl_wave(1, wave, 6, nullptr);
    render(blocksFor(0.5));
    float sinks[2];
    c().query_head(1, 23, 2, sinks);
    EXPECT_GT(sinks[1], sinks[0] + 6);
    // the head turns to face the source: both ears alike
    float facing[6] = {0, 0, 0, float(-M_PI / 2), 0, 0};
    // The fourth pose value turns the head, and minus a quarter turn points it at negative y,
    // where the source is. With the source straight ahead the two sinks may differ by 3 dB at
    // most.
    c().locate_head(1, facing);
    render(blocksFor(0.5));
    c().query_head(1, 23, 2, sinks);
    EXPECT_NEAR(sinks[0], sinks[1], 3);
    c().close_wave(wave);
}

TEST_F(EngineRender, RecorderCallsWriteTheRenderedMixToTheStore) {
    ASSERT_EQ(c().init(12, 0, 4, 0), 4);
    QsaWaveHandle* wave = c().open_wave("FatVirus.wav", 0);
    ASSERT_NE(wave, nullptr);
    float front[6] = {2, 0, 0, 0, 0, 0};
    c().locate_source(0, front);
    c().ctrl_wave(0, wave, 6, nullptr);
    // Four blocks pass before recording, so the take starts at a frame other than 0 of the mix and
    // the comparison below also proves its offset.
    render(4);
    int config[12] = {48, 0, 10};
    int id = 0;
    ASSERT_EQ(c().create_recorder(config, &id), 1);
    // The take's first frame within the mix. No block can be rendered between here and the
    // recorder's start, since only render() advances the clock.
    const int64_t from = advanced;
    EXPECT_EQ(c().ctrl_recorder(id, 1), 1);
    render(40);
    EXPECT_EQ(c().ctrl_recorder(id, 2), 1);
    // These blocks come after command 2 has stopped the recorder; the take must still hold exactly
    // the 40 blocks before them.
    render(4);
    EXPECT_EQ(c().save_recording(id, "takes\\first.wav"), 1);
    // A name that climbs out of the waves folder is refused with 0, and the check at the end makes
    // sure that no file appeared there.
    EXPECT_EQ(c().save_recording(id, "..\\outside.wav"), 0);
    EXPECT_EQ(c().destroy_recorder(id), 1);
    EXPECT_EQ(c().ctrl_recorder(id, 1), 0);
    // The same config was accepted with 48 in this entry; with 44 the call answers -1.
    config[0] = 44;
    EXPECT_EQ(c().create_recorder(config, &id), -1);
    c().close(0, 0);
    render(1);

    SoundData take, mix;
    ASSERT_TRUE(vkrender::ReadSoundFile((dir.path / "store/waves/takes/first.wav").string(), &take,
                                        nullptr));
    ASSERT_TRUE(vkrender::ReadSoundFile((dir.path / "out/listener0.wav").string(), &mix, nullptr));
    ASSERT_EQ(take.channels, 2);
    ASSERT_EQ(take.frames(), size_t(40 * engine->Renderer().blockFrames()));
    // Samples are interleaved in pairs, so frame `from` begins at sample from * 2: a start at
    // frame 1024 is compared from sample 2048 on.
    for (size_t i = 0; i < take.samples.size(); ++i)
        ASSERT_FLOAT_EQ(take.samples[i], mix.samples[size_t(from) * 2 + i]) << i;
    EXPECT_GT(vktest::RmsDb(take, 0, 0, take.frames()), -60); // not silence
    EXPECT_FALSE(fs::exists(dir.path / "store/outside.wav"));
    c().close_wave(wave);
}

TEST_F(EngineRender, StoreIsSeededAndLiveInputsPlay) {
    // Checked before init is called, so constructing the connection is enough to fill the store.
    for (auto name : {"velkor.wav", "hihat.wav", "FatVirus.wav", "u2.wav", "chopper.wav",
                      "test/pinknoise.wav", "test/whitenoise.wav", "TEST.WAV", "WELCOME.WAV"})
        EXPECT_TRUE(fs::exists(dir.path / "store/waves" / name)) << name;
    EXPECT_TRUE(fs::exists(dir.path / "store/headmaps/kemar.ahm"));
    ASSERT_EQ(c().init(12, 0, 4, 0), 4);
    // The map is found with its extension and also without it in capitals; an unknown name answers
    // -3.
    EXPECT_EQ(c().define_head(0, 5, 9, const_cast<char*>("kemar.ahm")), 1);
    EXPECT_EQ(c().define_head(0, 5, 5, const_cast<char*>("KEMAR")), 1);
    EXPECT_EQ(c().define_head(0, 5, 7, const_cast<char*>("nothing")), -3);
    // Channel 1 puts a live input on source 2 and channel 0 takes it off again. No wave is open in
    // this test yet, so the level read in between comes from that input.
    EXPECT_EQ(c().select_source(2, 1), 1);
    EXPECT_EQ(c().select_source(3, 99), -19);
    render(blocksFor(0.2));
    float level;
    c().pmeter_source(2, &level);
    EXPECT_GT(level, -40);
    EXPECT_EQ(c().select_source(2, 0), 1);
    render(blocksFor(0.2));
    c().pmeter_source(2, &level);
    EXPECT_EQ(level, -120);
    // the demonstration programs' names
    for (auto name : {"velkor", "hihat", "u2", "fatvirus", "chopper"}) {
        // These names carry no extension, and "fatvirus" differs in case from the stored
        // FatVirus.wav, so lookup must allow for both.
        QsaWaveHandle* w = c().open_wave(name, 1);
        EXPECT_NE(w, nullptr) << name;
        if (w) c().close_wave(w);
    }
    QsaWaveOpenDesc desc{1, 1, -1, 1, 0, -1, 0.0f, 0, 0, INT64_MAX};
    QsaWaveHandle* right = c().open_wave_ex("test\\music.wav", &desc, 52);
    ASSERT_NE(right, nullptr); // the stereo file's second channel
    // The length in frames: 8 seconds at 48000 is 384000.
    EXPECT_EQ(right->word8, 8 * 48000);
    c().close_wave(right);
    desc.channel = 1;
    EXPECT_EQ(c().open_wave_ex("test\\pinknoise.wav", &desc, 52), nullptr);
}

} // namespace
