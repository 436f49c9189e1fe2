// The attribute engine on an in-process connection that records the calls it receives.
#include "AttributeDictionary.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "RecordingConnection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives MLEngine in this process through its numbered attributes and controls, then checks the
// values read back and the calls a RecordingConnection received. Start stores the requested counts
// and units before it issues the start control, since a start works from those requests. Many
// tests clear the recording just before a step, so that the calls counted afterwards belong to
// that step. Further tests build their own engine, wave cache or wave description to cover the
// timer period, the sharing of open waves and the text form of a description.
class EngineTest : public ::testing::Test {
protected:
    // Returns the result of the start control, so a refused start gives false. It may be called
    // again while the engine runs, with other counts, to restart it.
    bool Start(int listeners, int sources, int units = 4) {
        engine.SetInt(0, 129, listeners);
        engine.SetInt(0, 130, sources);
        engine.SetInt(0, 132, units);
        engine.SetInt(0, 178, 1000); // the timer thread stays out of the way
        return engine.Control(0, 136);
    }
    // Reads the first of three values. It uses EXPECT because an ASSERT cannot return from a
    // function with a result; if the read fails the test is marked failed and 0 comes back.
    float Azimuth(int source) {
        float a = 0, e = 0, r = 0;
        EXPECT_TRUE(engine.GetVector(source, 392, &a, &e, &r));
        return a;
    }

    // The order of these members matters. The engine holds a pointer to the connection and the
    // guard holds the engine's lock, so they are destroyed in reverse: lock, engine, connection.
    // Each test body therefore runs with the lock held.
    RecordingConnection server;
    MLEngine engine{&server};
    CritSecLock guard{engine.GetLock()};
};

TEST_F(EngineTest, AddressesObjectsByClassAndIndex) {
    ASSERT_TRUE(Start(1, 4));
    EXPECT_FALSE(engine.SetInt(5, 406, 1));    // float attribute, source out of range
    EXPECT_FALSE(engine.SetInt(0, 406, 1));    // served only by its type's operation
    EXPECT_TRUE(engine.SetFloat(16, 265, -6)); // 16: the only listener
    float amplitude = 0;
    // The value set through index 16 is read back through index 0, which shows that both reach the
    // same listener. After the restart with two listeners, 16 no longer names a single one and is
    // refused.
    EXPECT_TRUE(engine.GetFloat(0, 265, &amplitude));
    EXPECT_EQ(amplitude, -6);
    EXPECT_FALSE(engine.SetInt(0, 128, 1)); // a base row
    EXPECT_FALSE(engine.SetInt(0, 9999, 1));
    EXPECT_TRUE(Start(2, 4));
    EXPECT_FALSE(engine.SetFloat(16, 265, -6));
}

TEST_F(EngineTest, ValuesByTypeHonourTheGivenSize) {
    ASSERT_TRUE(Start(1, 1));
    AttributeData data{};
    // The size goes in as the room available and comes out as the bytes used. A pose takes 4 bytes
    // for the leading word plus six floats of 4, which is 28: 24 is refused, and 100 is cut down
    // to 28.
    unsigned size = 24;
    EXPECT_FALSE(engine.GetValue(0, 389, &data, &size)); // a pose needs 28
    size = 100;
    EXPECT_TRUE(engine.GetValue(0, 389, &data, &size));
    EXPECT_EQ(size, 28u);
    EXPECT_EQ(data.word, 0);

    ASSERT_TRUE(engine.SetString(0, 386, "twelve chars", 12));
    // Room for the 4-byte word and 8 characters, too little for the 12 that are stored. The fill
    // makes a write to the last byte visible.
    char small[4 + 8];
    size = sizeof small;
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(engine.GetValue(0, 386, reinterpret_cast<AttributeData*>(small), &size));
    EXPECT_EQ(small[sizeof small - 1], 'x'); // nothing written past the size
    size = sizeof data;
    EXPECT_TRUE(engine.GetValue(0, 386, &data, &size));
    EXPECT_STREQ(data.text, "twelve chars");

    char buffer[8] = "keep";
    // A size of 0 is refused and leaves the buffer alone. With 7 the text is cut to six characters
    // plus the terminator, and the call still succeeds.
    EXPECT_FALSE(engine.GetString(0, 386, buffer, 0));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(engine.GetString(0, 386, buffer, 7));
    EXPECT_STREQ(buffer, "twelve");

    float values[4] = {};
    data.floats[0] = 1;
    EXPECT_FALSE(engine.SetValue(0, 423, &data)); // arrays are refused
    EXPECT_FALSE(engine.Refresh(0, 385));         // so are controls
    EXPECT_TRUE(engine.Refresh(0, 406));
    int count = 3;
    EXPECT_FALSE(engine.GetArray(0, 275, values, &count)); // head size needs 4
}

// Writes its name and the event to a log that several recorders share, so the log shows their
// order. The log is borrowed and must outlive the recorder.
struct Recorder : MLNotification {
    std::vector<std::string>* log;
    std::string name;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void EngineStarted(MixLaner*) override { log->push_back(name + " started"); }
    void EngineStopped(MixLaner*) override { log->push_back(name + " stopped"); }
};

TEST_F(EngineTest, NotificationsInRegistrationOrder) {
    std::vector<std::string> log;
    Recorder a(&log, "A"), b(&log, "B");
    engine.AddNotification(&a);
    engine.AddNotification(&b);
    ASSERT_TRUE(Start(1, 1));
    engine.RemoveNotification(&a);
    // Removing an observer a second time must do no harm.
    engine.RemoveNotification(&a);
    engine.Control(0, 135);
    EXPECT_EQ(log, (std::vector<std::string>{"A started", "B started", "B stopped"}));
    // The recorders are locals and die before the engine, which is a member of the fixture. One
    // left registered would leave the engine with a dangling pointer.
    engine.RemoveNotification(&b);
}

TEST_F(EngineTest, FailedStartsCloseWhatTheyOpenedAndKeepTheStatus) {
    EXPECT_FALSE(Start(0, 4));
    int status = 0;
    engine.GetInt(0, 134, &status);
    EXPECT_EQ(status, -91);
    char text[256];
    ASSERT_TRUE(engine.StartFailureText(text, sizeof text));
    EXPECT_STREQ(text, "Init failed because no listeners requested.");

    // The server now grants three sources where four are asked for. The start fails, and the
    // status carries the granted number, 3, where the refusal above gave a negative code.
    server.maxSources = 3;
    EXPECT_FALSE(Start(2, 4));
    engine.GetInt(0, 134, &status);
    EXPECT_EQ(status, 3);
    EXPECT_FALSE(engine.IsStarted());
    ASSERT_TRUE(engine.StartFailureText(text, sizeof text));
    EXPECT_STREQ(text, "Init failed because not enough sources returned.");
    auto closes = server.CallsOf("close");
    // Two listeners were requested but one close is seen: the first already came up short, so the
    // second was not opened.
    ASSERT_EQ(closes.size(), 1u); // the one listener this start opened
    EXPECT_EQ(closes[0].object, 0);

    ASSERT_TRUE(Start(1, 2));
    server.Clear();
    EXPECT_TRUE(engine.Control(0, 136)); // unchanged requests: nothing sent
    EXPECT_TRUE(server.Calls().empty());
}

TEST(EnginePeriod, DerivedFromTheServersBlockAndRate) {
    // A positive period is taken as milliseconds and 0 means the default of 20. A negative one
    // counts server blocks: -1 at 1024 frames and 48000 Hz is 21.33 ms, cut to 21, and -2 is
    // 42.67, cut to 42. Without a rate or block size it falls back to 20. Results stop at 1000,
    // even for two million blocks, whose frame count would overflow 32 bits.
    struct Case {
        int period, frames;
        double rate;
        int expected;
    } cases[] = {
        {-1, 1024, 48000, 21}, {-1, 1024, 0, 20},     {10, 1024, 48000, 10},
        {0, 1024, 48000, 20},  {-2, 1024, 48000, 42}, {-2000000, 1 << 20, 8000, 1000},
        {-1, 0, 48000, 20},    {5000, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        RecordingConnection server;
        // The block size and rate are set before the engine starts, because the period is worked
        // out from what the server reports.
        server.blockFrames = c.frames;
        server.sampleRate = c.rate;
        MLEngine engine(&server);
        CritSecLock guard(engine.GetLock());
        engine.SetInt(0, 129, 1);
        engine.SetInt(0, 130, 1);
        engine.SetInt(0, 178, c.period);
        ASSERT_TRUE(engine.Control(0, 136));
        EXPECT_EQ(engine.TimerPeriod(), c.expected) << c.period << " " << c.frames;
        engine.Control(0, 135);
        EXPECT_LE(server.CallsOf("GetCHLList").size(), 1u); // the rate is asked once
    }
}

TEST_F(EngineTest, UnitsFollowTheRunningStart) {
    EXPECT_NEAR(engine.ToUnits(1), 39.3701f, 1e-3);
    ASSERT_TRUE(Start(1, 1, 3));
    EXPECT_FLOAT_EQ(engine.ToUnits(1), 100);
    EXPECT_FLOAT_EQ(engine.FromUnits(100), 1);
    engine.Control(0, 135);
    EXPECT_NEAR(engine.ToUnits(1), 39.3701f, 1e-3);
}

TEST_F(EngineTest, SourceDefaultsOrbitAndMute) {
    ASSERT_TRUE(Start(1, 1));
    float x, y, z;
    ASSERT_TRUE(engine.GetVector(0, 387, &x, &y, &z));
    EXPECT_NEAR(x, 1, 1e-5);
    EXPECT_NEAR(y, 0, 1e-5);
    EXPECT_NEAR(z, 1.5, 1e-5);
    float yaw, pitch, roll;
    ASSERT_TRUE(engine.GetVector(0, 390, &yaw, &pitch, &roll));
    // The source stands in front and faces back. 180 and -180 are the same heading, so the sign is
    // dropped.
    EXPECT_NEAR(std::fabs(yaw), 180, 1e-3);

    // Half a second at 30 degrees per second turns 15 degrees. Direction 0 holds the source still,
    // and direction 1 takes the azimuth from 0 to -15.
    engine.SetFloat(0, 394, 30);
    engine.SetInt(0, 395, 0);
    engine.Tick(0.5);
    EXPECT_NEAR(Azimuth(0), 0, 1e-3); // direction 0: no motion
    engine.SetInt(0, 395, 1);
    engine.Tick(0.5);
    EXPECT_NEAR(Azimuth(0), -15, 1e-3);

    // the origin moves the source with it
    engine.SetVector(0, 396, 1, 2, 1.5);
    ASSERT_TRUE(engine.GetVector(0, 387, &x, &y, &z));
    float a, e, r;
    engine.GetVector(0, 392, &a, &e, &r);
    EXPECT_NEAR(a, -15, 1e-3);
    EXPECT_NEAR(r, 1, 1e-5);
    // Azimuth and distance are relative to the origin and stay the same, so x becomes 1 + cos 15 =
    // 1.966.
    EXPECT_NEAR(x, 1 + std::cos(15 * M_PI / 180), 1e-5);

    server.Clear();
    engine.SetFloat(0, 406, -6);
    engine.SetInt(0, 407, 1);
    engine.SetInt(0, 407, 0);
    auto gains = server.CallsOf("amplfy_source");
    // Three calls in order: the gain of -6, the mute as -120, and -6 again on unmuting. The set
    // gain therefore survives the mute.
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(gains[1].values[0], -120);
    EXPECT_EQ(gains[2].values[0], -6);

    engine.SetFloat(0, 402, 1);
    float skew = 0;
    engine.GetFloat(0, 402, &skew);
    // A value of 1 is limited to 0.99, and the limited value is the one read back.
    EXPECT_FLOAT_EQ(skew, 0.99f);
}

TEST_F(EngineTest, SourceSettingsSendTheirNumbers) {
    ASSERT_TRUE(Start(1, 1, 2)); // millimetres
    server.Clear();
    // In millimetres a setting of 0 goes out as 63.5, and 4100 goes out as 4, which is 4100 -
    // 4096.
    engine.SetFloat(0, 419, 0);
    engine.SetInt(0, 413, 4100);
    engine.SetFloat(0, 427, 0); // a linear gain of 0 is -120 dB, not -inf
    engine.SetInt(0, 412, 1);   // no wave: nothing sent
    auto defines = server.CallsOf("define_source");
    ASSERT_EQ(defines.size(), 3u);
    EXPECT_EQ(defines[0].type, 8);
    EXPECT_FLOAT_EQ(defines[0].values[0], 63.5f);
    EXPECT_EQ(defines[1].type, 19);
    EXPECT_EQ(defines[1].count, 4);
    EXPECT_EQ(defines[2].type, 16);
    EXPECT_EQ(defines[2].values[0], -120);
    EXPECT_TRUE(server.CallsOf("ctrl_wave").empty());

    ASSERT_TRUE(engine.SetString(0, 410, "test\\tone.wav", 13));
    // Setting the wave makes calls of its own, so the recording is cleared before the controls are
    // counted.
    server.Clear();
    // Pairs each value with the command it must send. The last row is refused, so its command is
    // not looked at, and the total of four calls confirms that nothing was sent for it.
    struct {
        int value, command;
        bool ok;
    } controls[] = {{1, 6, true}, {4, 2, true}, {5, 3, true}, {0, 5, true}, {6, 0, false}};
    for (const auto& c : controls) {
        EXPECT_EQ(engine.SetInt(0, 412, c.value), c.ok) << c.value;
        if (!c.ok) continue;
        auto sent = server.CallsOf("ctrl_wave");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().type, c.command) << c.value;
    }
    int state = -1;
    engine.GetInt(0, 412, &state);
    EXPECT_EQ(state, 0); // 4 left the state alone, 5 and 0 were stored
    EXPECT_EQ(server.CallsOf("ctrl_wave").size(), 4u);
}

TEST_F(EngineTest, ListenerDefaultsAndSettings) {
    ASSERT_TRUE(Start(1, 1, 4));
    float v[6];
    ASSERT_TRUE(engine.GetPose(0, 262, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_FLOAT_EQ(v[2], 1.5f);
    float d = 0;
    engine.GetFloat(0, 269, &d);
    // 0.1524 m is 6 inches.
    EXPECT_FLOAT_EQ(d, 0.1524f);
    const float three[3] = {1, 2, 3};
    EXPECT_FALSE(engine.SetArray(0, 275, three, 3));

    server.Clear();
    engine.SetInt(0, 259, 4097);
    int sensor = 0;
    engine.GetInt(0, 259, &sensor);
    // The full value is kept for reading back, while the head call below carries 1, which is 4097
    // - 4096.
    EXPECT_EQ(sensor, 4097);
    EXPECT_TRUE(engine.SetString(0, 266, "", 0));
    engine.SetInt(0, 258, 6);
    EXPECT_TRUE(engine.SetString(0, 266, "map.sofa", 8));
    engine.SetInt(0, 267, 0); // manual length off: flag 1
    auto heads = server.CallsOf("define_head");
    // The five settings above lead to three head calls and one flag call, so a setting may be
    // accepted without reaching the server by either.
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].type, 23);
    EXPECT_EQ(heads[0].count, 1);
    EXPECT_EQ(heads[1].type, 5);
    EXPECT_EQ(heads[1].count, 8);
    auto flags = server.CallsOf("SetFlag");
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].count, 1);
    // The flag depends on two attributes: with this one on, the same 0 for 267 sends 0 where it
    // sent 1 before.
    engine.SetInt(0, 278, 1);
    engine.SetInt(0, 267, 0);
    EXPECT_EQ(server.CallsOf("SetFlag").back().count, 0);
}

// The second case restarts the engine without stopping it first, so the placement must be worked
// out anew for the new number of sources.
TEST_F(EngineTest, DefaultPlacementOfSources) {
    struct Case {
        int sources;
        std::vector<float> azimuths;
    } cases[] = {{4, {30, -30, 90, -90}}, {5, {90, 45, 0, -45, -90}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Start(1, c.sources));
        for (int i = 0; i < c.sources; ++i) {
            EXPECT_NEAR(Azimuth(i), c.azimuths[size_t(i)], 1e-3) << c.sources << " " << i;
            float yaw, pitch, roll;
            engine.GetVector(i, 390, &yaw, &pitch, &roll);
            // Each source faces the centre, so its yaw is half a turn from its azimuth: at 30 it
            // is -150, a difference of -180. The remainder folds the difference, and the sign is
            // dropped because both ends mean the same.
            EXPECT_NEAR(std::fabs(std::remainder(yaw - c.azimuths[size_t(i)], 360.0f)), 180, 1e-3);
        }
    }
}

// The first two names differ in case alone and count as one wave, so the second assignment opens
// nothing.
TEST_F(EngineTest, SharedWavesOpenOnceAndCloseWithTheirLastSource) {
    ASSERT_TRUE(Start(1, 2));
    EXPECT_TRUE(engine.SetString(0, 410, "Waves\\Tone.wav", 14));
    EXPECT_TRUE(engine.SetString(1, 410, "waves\\tone.WAV", 14));
    EXPECT_EQ(server.CallsOf("open_wave_ex").size(), 1u);
    // a new wave for source 0 leaves the shared one open for source 1
    EXPECT_TRUE(engine.SetString(0, 411, "\"other.wav\" <channel=1>", 23));
    EXPECT_EQ(server.CallsOf("close_wave").size(), 0u);
    char text[64];
    ASSERT_TRUE(engine.GetString(0, 411, text, sizeof text));
    EXPECT_STREQ(text, "\"other.wav\" <channel=1>");
    // This attribute refuses a buffer that is too small, where the plain string read with size 7
    // earlier was cut short and succeeded.
    EXPECT_FALSE(engine.GetString(0, 411, text, 10)); // does not fit
    engine.Control(0, 135);
    // The stop releases both waves, the shared one still used by source 1 and the new one of
    // source 0.
    EXPECT_EQ(server.CallsOf("close_wave").size(), 2u);
}

TEST(WaveCache, AcquireGivesUpWhenTheConnectionDoesNotComeBack) {
    RecordingConnection server;
    MLWaveCache cache(&server);
    WavefileSignalDesc d;
    d.name = "a.wav";
    server.connected = false;
    EXPECT_EQ(cache.Acquire(d), nullptr);
    EXPECT_TRUE(server.CallsOf("open_wave_ex").empty());

    // connected for the open only: the wave is closed again and nothing kept
    struct Flaky : RecordingConnection {
        // Reports a connection on the first question and none afterwards. The wave is thus opened
        // and then found to be without a connection, so the cache must undo the open instead of
        // keeping the entry.
        int tests = 0;
        int test_avane(int) override { return ++tests == 1 ? 1 : 0; }
    } flaky;
    MLWaveCache second(&flaky);
    EXPECT_EQ(second.Acquire(d), nullptr);
    EXPECT_FALSE(second.Contains(d));
    EXPECT_EQ(flaky.CallsOf("close_wave").size(), 1u);
}

// An entry is found by its name without regard to case together with its settings. The first two
// descriptions share a handle, while the third, with a sample rate of its own, gets another.
TEST(WaveCache, EntriesCountUsersPerDescription) {
    RecordingConnection server;
    MLWaveCache cache(&server);
    WavefileSignalDesc a, b, c;
    a.name = "Tone.wav";
    b.name = "tone.WAV";
    c.name = "tone.wav";
    c.desc.memory_sample_rate = 44100;
    QsaWaveHandle* h = cache.Acquire(a);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cache.Acquire(b), h);
    EXPECT_EQ(cache.UseCount(a), 2);
    EXPECT_NE(cache.Acquire(c), h);
    EXPECT_EQ(cache.Size(), 2u);
    // Releasing through the other spelling lowers the shared count from 2 to 1 and leaves the wave
    // open. The next release closes it, and one more finds no entry and returns false.
    EXPECT_TRUE(cache.Release(b));
    EXPECT_TRUE(server.CallsOf("close_wave").empty());
    EXPECT_TRUE(cache.Release(a));
    EXPECT_EQ(server.CallsOf("close_wave").size(), 1u);
    EXPECT_FALSE(cache.Release(a));
    // From here the server refuses to open waves. The failed acquire must leave no entry behind,
    // or a later request would find a wave that was not opened.
    server.failOp = QsaFn::open_wave_ex;
    WavefileSignalDesc refused;
    refused.name = "missing.wav";
    EXPECT_EQ(cache.Acquire(refused), nullptr);
    EXPECT_FALSE(cache.Contains(refused));
}

TEST(WavefileSignalDesc, FormatsAndParses) {
    WavefileSignalDesc d;
    d.name = "a.wav";
    EXPECT_STREQ(d.Format(), "\"a.wav\"");
    d.desc.channel = 2;
    d.desc.memory = 0;
    d.desc.memory_loop_count = 3;
    // Fields that still hold their defaults are left out. memory=0 is written, so 0 is not its
    // default.
    EXPECT_STREQ(d.Format(), "\"a.wav\" <channel=2> <memory=0> <memory_loop_count=3>");
    // The quoted name takes 7 characters and the three settings, each with its leading space, 12,
    // 11 and 22: 52 in all, with no terminator counted.
    EXPECT_EQ(d.TextLength(), 52);

    WavefileSignalDesc p;
    EXPECT_TRUE(p.Parse(d.Text().c_str()));
    EXPECT_TRUE(p.Equivalent(d));
    EXPECT_TRUE(p.Parse("\"b.wav\" <persistent=0>"));
    // The setting is accepted, but persistent still reads 1 afterwards.
    EXPECT_EQ(p.desc.persistent, 1);
    EXPECT_TRUE(p.Parse("  \"c.wav\" < memory_sample_rate = 22050.5 >"));
    EXPECT_FLOAT_EQ(p.desc.memory_sample_rate, 22050.5f);
    // The channel and memory settings parsed earlier are gone, so a parse does not build on what
    // the object held before. Spaces inside the brackets are ignored, and the rate is written with
    // two decimals.
    EXPECT_STREQ(p.Format(), "\"c.wav\" <memory_sample_rate=22050.50>");
    // Three ways to be refused: a bracket left open, an unknown key, and a setting outside
    // brackets.
    EXPECT_FALSE(p.Parse("\"d.wav\" <channel=1"));
    EXPECT_FALSE(p.Parse("\"d.wav\" <colour=1>"));
    EXPECT_FALSE(p.Parse("\"d.wav\" channel=1"));
    // Without quotes the whole text is the name, including its space.
    EXPECT_TRUE(p.Parse("plain name.wav"));
    EXPECT_EQ(p.name, "plain name.wav");
}

} // namespace
