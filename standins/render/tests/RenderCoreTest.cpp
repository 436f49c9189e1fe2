// Offline rendering: the renderer is driven block by block, no thread, no real time.
#include "Renderer.h"
#include "SoundTestTools.h"
#include "StorePaths.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;
using namespace vkrender;

namespace {

using vktest::TempDir;

// Generates a signal into the store under its table name, creating the folder the name contains. A
// failed ASSERT here leaves only this helper, so the calling test runs on with the failure
// recorded.
void writeSignal(const fs::path& dir, const std::string& name, double rate = 48000) {
    SoundData d;
    ASSERT_TRUE(GenerateTestSignal(name, rate, &d)) << name;
    fs::create_directories((dir / name).parent_path());
    ASSERT_TRUE(WriteSoundFile((dir / name).string(), d, false, nullptr));
}

// Writes mono samples with `rate` stored as given and nothing resampled, so a test can make files
// whose rate is absurd. The folder must exist already.
void writeSamples(const fs::path& file, const std::vector<float>& samples, double rate) {
    SoundData d;
    d.sampleRate = rate;
    d.channels = 1;
    d.samples = samples;
    ASSERT_TRUE(WriteSoundFile(file.string(), d, false, nullptr));
}

// A position with all three angles zero.
Pose at(double x, double y, double z) {
    return {float(x), float(y), float(z), 0, 0, 0};
}

// Gives each test its own store folder and a renderer that advances only when the test calls
// RenderBlock or RenderFrames, so positions and levels are repeatable. The usual order is start,
// render, finish, then listenerFile.
class RenderCore : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Renderer> r;

    void SetUp() override {
        writeSignal(dir.path, "test/whitenoise.wav");
        writeSignal(dir.path, "test/sine440.wav");
        writeSignal(dir.path, "test/sine110.wav");
        RenderConfig c;
        c.waveDir = dir.path.string();
        c.headMapDir = (dir.path / "maps").string();
        c.outDir = (dir.path / "out").string();
        // Live channel 1 plays the 440 Hz sine, which LiveInputsPlayTheirConfiguredFiles relies on
        // for its expected level.
        c.liveChannels[1] = (dir.path / "test/sine440.wav").string();
        // Some tests call SetUp again in mid-test: the assignment then drops the former renderer
        // with its sources, waves and settings, and handles from it must not be used any more.
        r = std::make_unique<Renderer>(c);
    }

    // Reads what a listener heard, as interleaved samples with the left ear at even indices. Call
    // finish first, since the file is closed only there.
    SoundData listenerFile(int head = 0) {
        SoundData d;
        std::string err;
        EXPECT_TRUE(ReadSoundFile(
            (dir.path / "out" / ("listener" + std::to_string(head) + ".wav")).string(), &d, &err))
            << err;
        return d;
    }

    // Opens listener 0 and plays a looped wave on source 0.
    int start(const std::string& wave, const Pose& pose) {
        // The listener opens before the wave starts, so its file holds the sound from the wave's
        // first frame.
        EXPECT_TRUE(r->OpenListener(0));
        int id = r->OpenWave(wave, -1, nullptr);
        EXPECT_GT(id, 0);
        r->SetSourcePose(0, pose);
        EXPECT_EQ(r->ControlWave(id, 0, kWavePlayLooped, nullptr, nullptr), 1);
        return id;
    }

    // Ends listener 0's file. Closing is only a request until the next block is rendered, so
    // without that block a test could read an incomplete file.
    void finish() {
        r->CloseListener(0);
        r->RenderBlock(); // the render side closes the file
    }
};

// Plays noise from the left, the right and straight ahead, and bounds the left level minus the
// right in dB. The upper bounds also catch an ear that is wrongly silent, which a lower bound
// alone would let pass.
TEST_F(RenderCore, InterauralLevelFollowsAzimuth) {
    struct Case {
        double y;
        double minLeftOverRight, maxLeftOverRight;
    };
    // +y is the listener's left (azimuth +90 degrees), -y its right; straight ahead is balanced.
    for (Case c : {Case{2, 6, 60}, Case{-2, -60, -6}, Case{0, -2, 2}}) {
        SCOPED_TRACE(c.y);
        // Each case needs a fresh renderer, so that the noise starts from its beginning and
        // nothing of the former pose remains.
        SetUp();
        // For y = 0 the source goes 2 units ahead instead of into the centre of the head, where it
        // would have no direction. The backslash in the wave name checks that it works as a folder
        // separator.
        start("test\\whitenoise.wav", c.y == 0 ? at(2, 0, 0) : at(0, c.y, 0));
        r->RenderFrames(48000);
        finish();
        SoundData d = listenerFile();
        ASSERT_EQ(d.channels, 2);
        ASSERT_GE(d.frames(), 48000u);
        // The first 4800 frames (0.1 s) are left out, so the start of the sound does not weigh on
        // the levels.
        double ild = vktest::RmsDb(d, 0, 4800, 48000) - vktest::RmsDb(d, 1, 4800, 48000);
        EXPECT_GT(ild, c.minLeftOverRight);
        EXPECT_LT(ild, c.maxLeftOverRight);
        EXPECT_GT(vktest::RmsDb(d, 0, 4800, 48000), -40.0); // real signal, not silence
    }
}

TEST_F(RenderCore, HeadPoseTurnsTheScene) {
    // Yaw +90 degrees: the head faces +y, so a source at +x lies to its right.
    start("test/whitenoise.wav", at(3, 0, 0));
    // The fourth value of a pose is the yaw, in radians.
    r->SetListenerPose(0, {0, 0, 0, float(M_PI / 2), 0, 0});
    r->RenderFrames(24000);
    finish();
    SoundData d = listenerFile();
    EXPECT_GT(vktest::RmsDb(d, 1, 4800, 24000) - vktest::RmsDb(d, 0, 4800, 24000), 6.0);
}

// Moves a source once around the head and compares the level difference between the ears with the
// sine of the azimuth, sector by sector.
TEST_F(RenderCore, OrbitingSourceGivesInterauralDifferenceThatFollowsIt) {
    start("test/whitenoise.wav", at(2, 0, 0));
    const int block = r->blockFrames();
    // The division drops any part block. With blocks of 256 frames, for example, 192000 / 256
    // gives 750 blocks, and 750 / 16 gives 46 per sector, so the last 14 blocks are rendered but
    // not measured.
    const int blocks = 4 * 48000 / block; // one orbit in 4 s
    std::vector<double> azimuths;
    for (int b = 0; b < blocks; ++b) {
        double az = 2 * M_PI * b / blocks;
        azimuths.push_back(az);
        // The pose is set before each block, so every block is rendered for its own direction.
        r->SetSourcePose(0, at(2 * std::cos(az), 2 * std::sin(az), 0));
        r->RenderBlock();
    }
    finish();
    SoundData d = listenerFile();
    // 16 sectors: the level difference has the sign of sin(azimuth) and correlates with it
    const int sectors = 16, per = blocks / sectors;
    std::vector<double> ild, expect;
    for (int k = 0; k < sectors; ++k) {
        size_t from = size_t(k * per * block), to = size_t((k + 1) * per * block);
        ild.push_back(vktest::RmsDb(d, 0, from, to) - vktest::RmsDb(d, 1, from, to));
        // The expected value is taken at the middle block of the sector, because the measured
        // level is an average over the whole sector.
        expect.push_back(std::sin(azimuths[size_t(k * per + per / 2)]));
    }
    // The means, products and squares below make up the Pearson correlation. It ignores scale, so
    // the test needs no assumption about how many dB an angle is worth.
    double mi = std::accumulate(ild.begin(), ild.end(), 0.0) / sectors;
    double me = std::accumulate(expect.begin(), expect.end(), 0.0) / sectors;
    double sxy = 0, sxx = 0, syy = 0;
    for (int k = 0; k < sectors; ++k) {
        sxy += (ild[size_t(k)] - mi) * (expect[size_t(k)] - me);
        sxx += (ild[size_t(k)] - mi) * (ild[size_t(k)] - mi);
        syy += (expect[size_t(k)] - me) * (expect[size_t(k)] - me);
        // Near the front and the back the difference is close to zero and its sign means little. A
        // sine above 0.5 is more than 30 degrees away from that axis.
        if (std::abs(expect[size_t(k)]) > 0.5) {
            EXPECT_GT(ild[size_t(k)] * expect[size_t(k)], 0) << k;
        }
    }
    EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.9);
}

TEST_F(RenderCore, FilterChangesAreCrossFaded) {
    // A low tone jumping between left and right each 0.1 s: no step larger than the tone's own.
    start("test/sine110.wav", at(0, 2, 0));
    // A 110 Hz tone changes by at most about 1.4 % of its peak from one frame to the next at 48
    // kHz, so a filter switched without a fade would stand out as a far larger step.
    const int block = r->blockFrames();
    for (int b = 0; b < 200; ++b) {
        // The source starts on the left at block 0, jumps to the right at block 19, back to the
        // left at block 38, and so on.
        if (b % 19 == 0) r->SetSourcePose(0, at(0, (b / 19) % 2 ? -2 : 2, 0));
        r->RenderBlock();
    }
    finish();
    SoundData d = listenerFile();
    double steadyStep = 0, worstStep = 0;
    // Skips four blocks for the onset. The extra frame keeps f - 1 within the measured part too.
    for (size_t f = size_t(4 * block) + 1; f < d.frames(); ++f)
        for (int e = 0; e < 2; ++e) {
            double step =
                std::abs(d.samples[f * 2 + size_t(e)] - d.samples[(f - 1) * 2 + size_t(e)]);
            worstStep = std::max(worstStep, step);
            // Only frames before the first jump, at block 19, define the tone's own step. The
            // worst step is taken over the whole file, jumps included.
            if (f < size_t(19 * block)) steadyStep = std::max(steadyStep, step);
        }
    ASSERT_GT(steadyStep, 0);
    EXPECT_LT(worstStep, 1.5 * steadyStep);
}

TEST_F(RenderCore, DistanceRollOffAndPropagationDelay) {
    std::vector<float> click(48000, 0.0f);
    click[0] = 1.0f;
    writeSamples(dir.path / "click.wav", click, 48000);
    // Plays the click once at the given distance on the left and returns the frame where the left
    // ear first reaches half its peak, with the peak in dB in `levelDb`. Half the peak ignores any
    // weak ripple ahead of the main pulse.
    auto onset = [&](bool delay, double distance, double* levelDb) {
        SetUp();
        writeSamples(dir.path / "click.wav", click, 48000);
        r->SetSourceDelay(0, delay);
        r->SetSpeedOfSound(343);
        EXPECT_TRUE(r->OpenListener(0));
        // The name has no extension; the store finds click.wav for it.
        int id = r->OpenWave("click", -1, nullptr);
        r->SetSourcePose(0, at(0, distance, 0));
        r->ControlWave(id, 0, kWavePlayOnce, nullptr, nullptr);
        r->RenderFrames(24000);
        finish();
        SoundData d = listenerFile();
        size_t first = 0;
        double peak = 0;
        for (size_t f = 0; f < d.frames(); ++f)
            peak = std::max(peak, double(std::abs(d.samples[f * 2])));
        while (first < d.frames() && std::abs(d.samples[first * 2]) < peak * 0.5) ++first;
        *levelDb = 20 * std::log10(peak);
        return double(first);
    };
    double near, far, delayed;
    // The run without delay is the baseline: whatever delay the rendering itself adds is in both
    // t0 and t1 and cancels in their difference.
    double t0 = onset(false, 2, &near);
    onset(false, 4, &far);
    double t1 = onset(true, 34.3, &delayed);
    // Twice the distance halves the amplitude: 1/2 against 1/4 is 20 * log10(2) = 6.02 dB.
    EXPECT_NEAR(near - far, 6.02, 0.3); // inverse distance from the reference distance 1
    // 34.3 / 343 is 0.1 s, or 4800 frames at 48 kHz.
    EXPECT_NEAR(t1 - t0, 4800, 3);      // 34.3 units at 343 units/s
}

TEST_F(RenderCore, MeterReadsThePlayingSignalAndSilenceWhenStopped) {
    int id = start("test/sine440.wav", at(2, 0, 0));
    r->RenderFrames(9600);
    float db = 0;
    ASSERT_TRUE(r->SourceLevel(0, &db));
    // The meter reads RMS: 0.5 / sqrt(2) is 0.354, which is -9.03 dB.
    EXPECT_NEAR(db, -9.03, 0.2); // a sine of peak 0.5
    r->SetSourceGain(0, -6);
    r->RenderFrames(9600);
    r->SourceLevel(0, &db);
    // The meter sits after the source gain, so 6 dB less gain lowers the reading by the same
    // amount, to about -15.
    EXPECT_NEAR(db, -15.05, 0.2);
    float sinks[3];
    // Three levels are asked of a listener with two ears: all three entries are filled, the
    // surplus one with the silence level -120.
    ASSERT_EQ(r->SinkLevels(0, sinks, 3), 3);
    EXPECT_GT(sinks[0], -60);
    EXPECT_GT(sinks[1], -60);
    EXPECT_EQ(sinks[2], -120);
    float other;
    r->SourceLevel(1, &other);
    EXPECT_EQ(other, -120);

    EXPECT_EQ(r->ControlWave(id, 0, kWaveStop, nullptr, nullptr), 1);
    // Renders another 0.2 s, so that the meters show the silence after the stop and not the last
    // of the tone.
    r->RenderFrames(9600);
    r->SourceLevel(0, &db);
    EXPECT_EQ(db, -120);
    r->SinkLevels(0, sinks, 2);
    EXPECT_EQ(sinks[0], -120);
    // A source number out of range gives false, and a listener that was never opened gives -1. An
    // idle source such as 1 above is valid and reads -120.
    EXPECT_FALSE(r->SourceLevel(64, &db));
    EXPECT_EQ(r->SinkLevels(3, sinks, 2), -1);
}

TEST_F(RenderCore, WavePositionsAreRealFrames) {
    int id = start("test/sine440.wav", at(2, 0, 0)); // 3 s at 48 kHz
    const int block = r->blockFrames();
    WaveInfo info;
    r->RenderFrames(10 * block);
    ASSERT_TRUE(r->GetWave(id, &info));
    EXPECT_EQ(info.position, 10 * block);
    EXPECT_EQ(info.length, 144000);
    // The status is a set of flags, so a looped wave reports both playing and looping.
    EXPECT_EQ(r->ControlWave(id, 0, kWaveStatus, nullptr, nullptr),
              kStatusPlaying | kStatusLooping);

    // pause keeps the position, play goes on from it
    r->ControlWave(id, 0, kWavePause, nullptr, nullptr);
    r->RenderFrames(4 * block);
    r->GetWave(id, &info);
    EXPECT_EQ(info.position, 10 * block);
    EXPECT_EQ(r->ControlWave(id, 0, kWaveStatus, nullptr, nullptr), 0);

    // seek near the end, play once: it ends, reports 0 and rewinds
    int near = 144000 - 3 * block;
    // Seek takes its target through the pointer and reports the new position at once, with no
    // block rendered in between.
    EXPECT_EQ(r->ControlWave(id, 0, kWaveSeek, &near, &info), 1);
    EXPECT_EQ(info.position, near);
    r->ControlWave(id, 0, kWavePlayOnce, nullptr, nullptr);
    r->RenderFrames(block);
    EXPECT_EQ(r->ControlWave(id, 0, kWaveStatus, nullptr, nullptr), kStatusPlaying);
    // One of the last three blocks has been played, so two are left and the third one here passes
    // the end.
    r->RenderFrames(3 * block);
    EXPECT_EQ(r->ControlWave(id, 0, kWaveStatus, nullptr, nullptr), 0);
    r->GetWave(id, &info);
    EXPECT_EQ(info.position, 0);

    // looped play wraps around
    r->ControlWave(id, 0, kWaveSeek, &near, nullptr);
    r->ControlWave(id, 0, kWavePlayLooped, nullptr, nullptr);
    r->RenderFrames(5 * block);
    r->GetWave(id, &info);
    // Three of the five blocks reach the end of the wave and two are played from its start.
    EXPECT_EQ(info.position, 2 * block);
    EXPECT_TRUE(info.playing);

    // a second wave started on the same source takes it over
    int other = r->OpenWave("test/sine110.wav", -1, nullptr);
    r->ControlWave(other, 0, kWavePlay, nullptr, nullptr);
    // A source plays one wave at a time, so starting the second one stopped the first.
    EXPECT_EQ(r->ControlWave(id, 0, kWaveStatus, nullptr, nullptr), 0);

    // The results tell the errors apart: -2 for a source out of range, -3 for a seek without a
    // target or an unknown command, and -1 for a handle that is closed.
    EXPECT_EQ(r->ControlWave(id, 64, kWavePlay, nullptr, nullptr), -2);
    EXPECT_EQ(r->ControlWave(id, 0, kWaveSeek, nullptr, nullptr), -3);
    EXPECT_EQ(r->ControlWave(id, 0, 9, nullptr, nullptr), -3);
    EXPECT_EQ(r->ControlWave(id, 0, kWaveValid, nullptr, nullptr), 1);
    EXPECT_TRUE(r->CloseWave(id));
    EXPECT_EQ(r->ControlWave(id, 0, kWaveValid, nullptr, nullptr), -1);
    // 0 means the wave could not be opened, so valid handles are above zero.
    EXPECT_EQ(r->OpenWave("missing.wav", -1, nullptr), 0);
    EXPECT_EQ(r->OpenWave("test/sine440.wav", 1, nullptr), 0); // a mono file has channel 0 only
}

TEST_F(RenderCore, WavesAreResampledToTheRenderRate) {
    writeSignal(dir.path, "test/sine1760.wav", 44100);
    WaveInfo info;
    int id = r->OpenWave("test/sine1760.wav", 0, &info);
    ASSERT_GT(id, 0);
    EXPECT_EQ(info.fileRate, 44100);
    // Length and position count the file's own frames: 3 s are 132300 here, though they are
    // rendered as 144000.
    EXPECT_EQ(info.length, 3 * 44100);
    EXPECT_TRUE(r->OpenListener(0));
    r->SetSourcePose(0, at(2, 0, 0));
    r->ControlWave(id, 0, kWavePlay, nullptr, nullptr);
    r->RenderFrames(48000);
    r->GetWave(id, &info);
    EXPECT_NEAR(double(info.position), 44100, 300); // a second of the file
    finish();
    // the tone keeps its pitch: count rising zero crossings over one second of output
    SoundData d = listenerFile();
    int crossings = 0;
    ASSERT_GE(d.frames(), 26400u);
    // Starting at 2400 leaves out the onset and keeps f - 1 valid. The 24000 frames checked are
    // why the file must hold 26400.
    for (size_t f = 2400; f < 2400 + 24000; ++f)
        if (d.samples[(f - 1) * 2] < 0 && d.samples[f * 2] >= 0) ++crossings;
    // 24000 frames are half a second, so 1760 Hz gives 880 rising crossings. Played without
    // resampling, the tone would be sharp and give about 958.
    EXPECT_NEAR(crossings, 880, 2);
}

// A file's rate drives how much converting it takes: rates no sound file has are refused
// rather than allocated for.
TEST_F(RenderCore, WavesAtRatesNoSoundHasAreRefused) {
    // About a million frames at 1 Hz would become some 50 billion at 48 kHz if the rate were
    // accepted.
    writeSamples(dir.path / "slow.wav", std::vector<float>(1 << 20, 0.5f), 1);
    // The opposite extreme: 64 frames at 2 GHz last less than one render frame.
    writeSamples(dir.path / "fast.wav", std::vector<float>(64, 0.5f), 2000000000);
    std::string error;
    EXPECT_EQ(r->OpenWave("slow.wav", -1, nullptr, &error), 0);
    // The reason must mention the rate, so that this refusal is not mistaken for a missing or
    // unreadable file.
    EXPECT_NE(error.find("rate"), std::string::npos) << error;
    EXPECT_EQ(r->OpenWave("fast.wav", -1, nullptr, &error), 0);
    EXPECT_GT(r->OpenWave("test/sine440.wav", -1, nullptr), 0);
}

TEST_F(RenderCore, RecordingIsAWaveOfTheRenderedMix) {
    start("test/whitenoise.wav", at(0, 2, 0));
    // In this layout, with the words after the first at 0, ControlRecorder starts on 1 and stops
    // on 0. The layout with kind and indices has it the other way round.
    int config[12] = {48, 0, 0};
    int id = 0;
    ASSERT_EQ(r->CreateRecorder(config, 12, &id), 1);
    r->RenderFrames(2 * r->blockFrames()); // before recording starts
    ASSERT_TRUE(r->ControlRecorder(id, 1));
    r->RenderFrames(20 * r->blockFrames());
    ASSERT_TRUE(r->ControlRecorder(id, 0));
    r->RenderFrames(2 * r->blockFrames());
    // The backslash separates folders, the missing folder is created and .wav is added, so the
    // file read back below is takes/first.wav.
    ASSERT_TRUE(r->SaveRecording(id, "takes\\first"));
    EXPECT_FALSE(r->SaveRecording(id, "..\\escape.wav"));
    EXPECT_FALSE(r->SaveRecording(id, "/tmp/escape.wav"));
    // links planted in the store lead nowhere, for writing and for reading
    fs::path outside = dir.path / "../outside-of-store";
    fs::create_directories(outside);
    fs::copy_file(dir.path / "test/sine440.wav", outside / "out.wav");
    fs::create_directory_symlink(outside, dir.path / "dirlink");
    // This link points to a file that does not exist, so a save that followed it would create
    // last.wav outside the store.
    fs::create_symlink(outside / "last.wav", dir.path / "last.wav");
    EXPECT_FALSE(r->SaveRecording(id, "dirlink\\take.wav"));
    EXPECT_FALSE(r->SaveRecording(id, "last.wav"));
    EXPECT_EQ(r->OpenWave("dirlink\\out.wav", -1, nullptr), 0);
    // Only the copied out.wav may be there: a second entry would mean that a refused save still
    // wrote something.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // The folder lies beside the temporary one and not in it, so it has to be removed separately.
    fs::remove_all(outside);
    finish();

    SoundData rec, mix;
    std::string err;
    ASSERT_TRUE(ReadSoundFile((dir.path / "takes/first.wav").string(), &rec, &err)) << err;
    mix = listenerFile();
    ASSERT_EQ(rec.channels, 2);
    ASSERT_EQ(rec.frames(), size_t(20 * r->blockFrames()));
    // Recording began two blocks after the listener file, and each frame holds two samples. With
    // blocks of 256 frames the offset would be 1024 samples.
    size_t offset = size_t(2 * r->blockFrames()) * 2;
    for (size_t i = 0; i < rec.samples.size(); ++i)
        ASSERT_FLOAT_EQ(rec.samples[i], mix.samples[offset + i]) << i;
    EXPECT_GT(vktest::RmsDb(rec, 0, 0, rec.frames()), vktest::RmsDb(rec, 1, 0, rec.frames()) + 6);

    EXPECT_TRUE(r->DestroyRecorder(id));
    EXPECT_FALSE(r->ControlRecorder(id, 1));
    config[1] = 16;
    EXPECT_EQ(r->CreateRecorder(config, 12, &id), 0);
}

// Recorders described by kind and indices tap the mix, one source's input and one source's
// path to a listener; the paths of all sources add up to the mix.
TEST_F(RenderCore, IndexedRecordersTapTheMixInputsAndPaths) {
    start("test/whitenoise.wav", at(0, 2, 0)); // source 0 on the left
    int b = r->OpenWave("test/whitenoise.wav", -1, nullptr);
    r->SetSourcePose(1, at(0, -2, 0)); // source 1 on the right
    ASSERT_EQ(r->ControlWave(b, 1, kWavePlayLooped, nullptr, nullptr), 1);
    // The 7 extra frames make the length end inside a block, so the recorder has to cut that block
    // short.
    const int length = 20 * r->blockFrames() + 7;
    // Fills in the layout by kind: word 1 is the length in frames, word 5 the kind, words 6 to 8
    // the indices and word 11 how many of them count.
    auto make = [&](int kind, int a, int s, int w, int n) {
        int32_t c[12] = {48, length, 0, 0, 0, kind, a, s, w, 0, 0, n};
        int id = 0;
        EXPECT_EQ(r->CreateRecorder(c, 12, &id), 1) << kind << " " << n;
        return id;
    };
    // Kind 2 taps the mix of a listener, kind 0 the input of a source, and kind 1 the path to
    // listener `a` from source `s`, with `w` naming a wall when three indices count.
    int out = make(2, 0, 0, 0, 1), in1 = make(0, 1, 0, 0, 1);
    int p0 = make(1, 0, 0, 0, 2), p1 = make(1, 0, 1, 0, 2), wall = make(1, 0, 1, 0, 3);
    const int all[] = {out, in1, p0, p1, wall};
    r->RenderFrames(2 * r->blockFrames());
    for (int id : all) ASSERT_TRUE(r->ControlRecorder(id, 0)); // 0 starts in this layout
    // 30 blocks are more than the 20 blocks and 7 frames asked for, so the recorders must stop by
    // themselves at their length.
    r->RenderFrames(30 * r->blockFrames());                    // past the length
    for (int id : all) ASSERT_TRUE(r->ControlRecorder(id, 1));
    const char* names[] = {"o", "i1", "p0", "p1", "w"};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(r->SaveRecording(all[i], names[i]));
    finish();

    auto read = [&](const char* name) {
        SoundData d;
        std::string err;
        EXPECT_TRUE(ReadSoundFile((dir.path / (std::string(name) + ".wav")).string(), &d, &err))
            << err;
        return d;
    };
    SoundData o = read("o"), i1 = read("i1"), a = read("p0"), c = read("p1"), w = read("w");
    for (const SoundData* d : {&o, &a, &c, &w}) {
        EXPECT_EQ(d->channels, 2);
        EXPECT_EQ(d->frames(), size_t(length));
    }
    ASSERT_EQ(i1.channels, 1);
    ASSERT_EQ(i1.frames(), size_t(length));
    SoundData noise;
    ASSERT_TRUE(ReadSoundFile((dir.path / "test/whitenoise.wav").string(), &noise, nullptr));
    // The recorders started two blocks into the wave. The index wraps because the wave is looped.
    size_t from = size_t(2 * r->blockFrames());
    for (size_t k = 0; k < i1.samples.size(); ++k)
        ASSERT_NEAR(i1.samples[k], noise.samples[(from + k) % noise.samples.size()], 1e-6) << k;
    // The wall's path is left out of the sum. The tolerance is wider than for the input because
    // the mix and the paths are filtered and added separately in floating point.
    for (size_t k = 0; k < o.samples.size(); ++k)
        ASSERT_NEAR(o.samples[k], a.samples[k] + c.samples[k], 1e-4) << k;
    // each path is a real render of its own source: one on the left, the other on the right
    EXPECT_GT(vktest::RmsDb(a, 0, 0, a.frames()), vktest::RmsDb(a, 1, 0, a.frames()) + 6);
    EXPECT_GT(vktest::RmsDb(c, 1, 0, c.frames()), vktest::RmsDb(c, 0, 0, c.frames()) + 6);
    EXPECT_GT(vktest::RmsDb(w, 1, 0, w.frames()), -40.0);

    struct Bad {
        int32_t words[12];
    };
    for (Bad bad : {Bad{{48, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1}},      // no length
                    Bad{{48, 100, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1}},    // no such kind
                    Bad{{48, 100, 0, 0, 0, 0, 64, 0, 0, 0, 0, 1}},   // source out of range
                    Bad{{48, 100, 0, 0, 0, 1, 16, 0, 0, 0, 0, 2}},   // listener out of range
                    Bad{{48, 100, 0, 0, 0, 1, 0, 0, -1, 0, 0, 3}},   // no wall
                    Bad{{48, 100, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}}}) { // path of one index
        int id = 0;
        EXPECT_EQ(r->CreateRecorder(bad.words, 12, &id), 0);
    }
}

// While held, the renderer puts out silence and collects changes, which take effect at Commit or
// when the hold ends. The test follows two waves through both.
TEST_F(RenderCore, HoldStopsTheOutputAndChangesWaitForTheCommit) {
    EXPECT_TRUE(r->OpenListener(0));
    int a = r->OpenWave("test/sine440.wav", -1, nullptr);
    int b = r->OpenWave("test/sine110.wav", -1, nullptr);
    r->Hold(true);
    r->ControlWave(a, 0, kWavePlay, nullptr, nullptr);
    r->RenderFrames(4800);
    EXPECT_EQ(r->ControlWave(a, 0, kWaveStatus, nullptr, nullptr), 0); // waits for the commit
    r->Commit();
    r->ControlWave(b, 1, kWavePlay, nullptr, nullptr);
    r->Commit();
    // The commit makes the wave count as playing although the hold still keeps it from moving.
    EXPECT_EQ(r->ControlWave(a, 0, kWaveStatus, nullptr, nullptr), kStatusPlaying);
    r->RenderFrames(9600);
    float db;
    r->SourceLevel(0, &db);
    EXPECT_EQ(db, -120); // held: nothing is heard and nothing moves on
    WaveInfo wa, wb;
    r->GetWave(a, &wa);
    EXPECT_EQ(wa.position, 0);

    r->Hold(false); // both waves go on together
    r->RenderFrames(9600);
    r->SourceLevel(0, &db);
    EXPECT_GT(db, -20);
    r->GetWave(a, &wa);
    r->GetWave(b, &wb);
    EXPECT_GT(wa.position, 0);
    // Equal positions show that both waves started in the same block, even though they were
    // committed separately.
    EXPECT_EQ(wa.position, wb.position);

    r->Hold(true);
    r->SetSourceGain(0, -120); // waits
    // Ending the hold applies the waiting gain without a Commit.
    r->Hold(false);
    r->RenderFrames(9600);
    r->SourceLevel(0, &db);
    // -9 dB less 120 would be about -129, but the meter goes no lower than -120. Source 1 must
    // still be heard, since only source 0 was changed.
    EXPECT_EQ(db, -120);
    r->SourceLevel(1, &db);
    EXPECT_GT(db, -20);
}

TEST_F(RenderCore, LiveInputsPlayTheirConfiguredFiles) {
    EXPECT_TRUE(r->OpenListener(0));
    // Selecting a live channel is enough to make the source sound; no wave is opened or started.
    EXPECT_TRUE(r->SelectLive(3, 1));
    // Channel 7 is not configured. The refusal leaves channel 1 playing, as the level below shows.
    EXPECT_FALSE(r->SelectLive(3, 7));
    r->RenderFrames(9600);
    float db;
    r->SourceLevel(3, &db);
    EXPECT_NEAR(db, -9.03, 0.3);
    // Channel 0 takes the live input off the source.
    EXPECT_TRUE(r->SelectLive(3, 0));
    r->RenderFrames(9600);
    r->SourceLevel(3, &db);
    EXPECT_EQ(db, -120);
}

TEST_F(RenderCore, HeadMapsComeFromTheStore) {
    fs::create_directories(dir.path / "maps/sub");
    fs::copy_file(RenderConfig{}.defaultHeadMap, dir.path / "maps/sub/Kemar.sofa");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened. Its name is found, so the failure comes from the content.
    std::ofstream(dir.path / "maps/broken.sofa") << "not a SOFA file";
    // The request differs from the file in case, separator and extension, and still finds it.
    EXPECT_TRUE(r->SetHeadMap(0, "sub\\kemar"));
    EXPECT_EQ(r->HeadMapPath(0), (dir.path / "maps/sub/Kemar.sofa").string());
    std::string err;
    EXPECT_FALSE(r->SetHeadMap(0, "broken.sofa", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(r->SetHeadMap(0, "missing.sofa"));
    // This path leads to a file that exists, so it is the ".." that gets it refused.
    EXPECT_FALSE(r->SetHeadMap(0, "..\\maps\\sub\\Kemar.sofa"));
    EXPECT_TRUE(r->SetHeadMap(0, "default"));
    EXPECT_EQ(r->HeadMapPath(0), RenderConfig{}.defaultHeadMap);
}

TEST(StorePaths, ClientNamesFindStoreFiles) {
    TempDir dir;
    fs::create_directories(dir.path / "test");
    // Only the names matter here, so one byte of content is enough.
    for (auto name : {"test/pinknoise.wav", "FatVirus.wav", "velkor.wav", "plain"})
        std::ofstream(dir.path / name) << "x";
    struct Case {
        const char* name;
        const char* expect; // relative to the store, "" for refused
    };
    for (Case c :
         {Case{"test\\pinknoise.wav", "test/pinknoise.wav"},
          Case{"TEST\\PinkNoise.WAV", "test/pinknoise.wav"}, Case{"fatvirus", "FatVirus.wav"},
          Case{"velkor", "velkor.wav"}, Case{"plain", "plain"}, Case{".\\velkor.wav", "velkor.wav"},
          Case{"..\\velkor.wav", ""}, Case{"test\\..\\velkor.wav", ""}, Case{"/etc/passwd", ""},
          Case{"c:\\velkor.wav", ""}, Case{"", ""}, Case{"test", ""}, Case{"missing.wav", ""}}) {
        // With `false` an absolute name is refused. A name found as it stands needs no extension,
        // as "plain" shows, and a folder such as "test" does not count as a file.
        std::string got = ResolveStoreName(dir.path.string(), c.name, false, ".wav");
        std::string want = *c.expect ? (dir.path / c.expect).string() : "";
        EXPECT_EQ(got, want) << c.name;
    }
    // With `true` an absolute path into the store is accepted, and the extension is still added.
    EXPECT_EQ(ResolveStoreName(dir.path.string(), (dir.path / "velkor").string(), true, ".wav"),
              (dir.path / "velkor.wav").string());
}

TEST(TestSignals, SeedingWritesEveryNameOnce) {
    TempDir dir;
    EXPECT_EQ(SeedSignals(dir.path.string(), TestSignalTable()), int(TestSignalTable().size()));
    // The second run finds every file in place and writes none.
    EXPECT_EQ(SeedSignals(dir.path.string(), TestSignalTable()), 0);
    for (const auto& s : TestSignalTable()) {
        SoundData d;
        ASSERT_TRUE(ReadSoundFile((dir.path / s.name).string(), &d, nullptr)) << s.name;
        EXPECT_EQ(d.channels, s.channels) << s.name;
        // Seeded files are at 48 kHz, so the table's seconds fix the exact frame count.
        EXPECT_EQ(d.frames(), size_t(s.seconds * 48000)) << s.name;
        EXPECT_GT(vktest::RmsDb(d, 0, 0, d.frames()), -40) << s.name;
    }
    // Programs open these names, so dropping one from the table or changing its case fails here.
    for (auto name : {"velkor.wav", "hihat.wav", "FatVirus.wav", "test/pinknoise.wav",
                      "test/whitenoise.wav", "u2.wav", "chopper.wav", "TEST.WAV", "WELCOME.WAV"})
        EXPECT_TRUE(fs::exists(dir.path / name)) << name;
}

} // namespace
