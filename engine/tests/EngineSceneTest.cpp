// Engine-wide attributes, walls and paths, and source configurations, on a recording
// connection.
#include "CritSecLock.h"
#include "MLEngine.h"
#include "RecordingConnection.h"
#include "SourceConfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SceneTest : public ::testing::Test {
protected:
    bool Start(int listeners, int sources) {
        engine.SetInt(0, 129, listeners);
        engine.SetInt(0, 130, sources);
        engine.SetInt(0, 132, 4);
        engine.SetInt(0, 178, 1000);
        return engine.Control(0, 136);
    }
    // Starts from -99, a value no test expects, so a getter that reports success without writing
    // its result is noticed.
    int Int(int object, int attr) {
        int v = -99;
        EXPECT_TRUE(engine.GetInt(object, attr, &v)) << attr;
        return v;
    }

    // Declared in order of dependence and destroyed in reverse: the guard lets go of the engine's
    // lock while the engine still exists, and the engine ends before the connection it points to.
    RecordingConnection server;
    MLEngine engine{&server};
    CritSecLock guard{engine.GetLock()};
};

// Before a start, attribute 141 is simply kept, 148 is refused, and 140 is accepted without a
// hold_audio call to the server. After the start 148 is accepted and shows up on source 1 as its
// attribute 424.
TEST_F(SceneTest, EngineAttributesBeforeAndAfterAStart) {
    EXPECT_EQ(Int(0, 141), 0);
    EXPECT_EQ(Int(0, 144), 512);
    EXPECT_TRUE(engine.SetInt(0, 141, 5));
    EXPECT_FALSE(engine.SetInt(0, 148, 1)); // not started
    server.Clear();
    EXPECT_TRUE(engine.SetInt(0, 140, 1));
    EXPECT_TRUE(server.CallsOf("hold_audio").empty());
    EXPECT_FALSE(engine.SetFloat(0, 147, 1)); // an int attribute
    EXPECT_FALSE(engine.SetVector(0, 150, 1, 2, 3));
    ASSERT_TRUE(Start(1, 2));
    EXPECT_TRUE(engine.SetInt(0, 148, 1));
    EXPECT_EQ(Int(1, 424), 1);
    EXPECT_FALSE(engine.SetInt(0, 165, 2)); // only two sources
}

// The number of paths is listeners * sources * (walls + 1), the extra one being the direct path: 1
// * 3 * 3 = 9.
TEST_F(SceneTest, WallsMakePathsForEveryListenerAndSource) {
    ASSERT_TRUE(Start(1, 3));
    EXPECT_FALSE(engine.SetInt(0, 145, -1));
    EXPECT_FALSE(engine.SetInt(0, 129, -1));
    EXPECT_FALSE(engine.SetInt(0, 130, -2));
    EXPECT_EQ(Int(0, 130), 3);
    EXPECT_TRUE(engine.SetInt(0, 145, 2));
    EXPECT_EQ(Int(0, 145), 2);
    EXPECT_EQ(Int(0, 146), 9);
    // This control takes away walls and paths together, so the engine has to be started again
    // before the next part.
    engine.Control(0, 135);
    EXPECT_EQ(Int(0, 146), 0);
    EXPECT_EQ(Int(0, 145), 0);

    ASSERT_TRUE(Start(2, 3));
    ASSERT_TRUE(engine.SetInt(0, 145, 1));
    // Direct paths come first, then a block for each wall; within a block the listener runs
    // fastest. With 2 listeners and 3 sources a block has 6 paths, so path 11 is 6 + 2 * 2 + 1:
    // wall 0, source 2, listener 1. A wall of -1 marks a direct path.
    struct {
        int path, listener, source, wall;
    } cases[] = {{7, 1, 0, 0}, {4, 0, 2, -1}, {11, 1, 2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Int(c.path, 642), c.listener) << c.path;
        EXPECT_EQ(Int(c.path, 643), c.source) << c.path;
        EXPECT_EQ(Int(c.path, 644), c.wall) << c.path;
        EXPECT_EQ(Int(c.path, 645), -1);
    }
    EXPECT_TRUE(engine.SetInt(3, 645, 5));

    server.Clear();
    engine.SetFloat(0, 516, -6);
    engine.SetInt(0, 517, 1);
    auto sent = server.CallsOf("SetDouble");
    ASSERT_EQ(sent.size(), 2u);
    // Decibels go to the server as a linear factor: 10^(-6/20) is about 0.5012. Setting 517 then
    // sends 0, but the stored amplitude still reads back as -6.
    EXPECT_NEAR(sent[0].values[0], 0.5012f, 1e-4);
    EXPECT_EQ(sent[1].values[0], 0);
    float amplitude = 0;
    engine.GetFloat(0, 516, &amplitude);
    EXPECT_EQ(amplitude, -6);
    float buffer[4];
    int count = 0;
    EXPECT_FALSE(engine.GetArray(0, 522, buffer, &count));
    EXPECT_TRUE(engine.SetArray(0, 522, buffer, 0));

    server.Clear();
    engine.SetPose(0, 515, 0, 0, 0, 0, -90, 0);
    auto pose = server.CallsOf("SetDoubleArray");
    ASSERT_EQ(pose.size(), 1u);
    // Angles are given in degrees and sent in radians, so -90 becomes -pi/2.
    EXPECT_NEAR(pose[0].values[4], -M_PI / 2, 1e-6);
}

// Counts are checked against the engine's bounds before the server is asked or an object is
// made; the counts read back are the requests before a start and what was made after it.
TEST_F(SceneTest, CountsBeyondTheBoundsAreRefusedBeforeAnythingIsMade) {
    struct {
        int attr, value;
        bool ok;
    } requests[] = {{129, MLEngine::kMaxListeners, true},
                    {129, MLEngine::kMaxListeners + 1, false},
                    {130, MLEngine::kMaxSources, true},
                    {130, MLEngine::kMaxSources + 1, false},
                    {130, 2000000000, false},
                    {129, 0x7fffffff, false}};
    for (const auto& r : requests) {
        EXPECT_EQ(engine.SetInt(0, r.attr, r.value), r.ok) << r.attr << " " << r.value;
        if (r.ok) {
            EXPECT_EQ(Int(0, r.attr), r.value); // kept as asked until a start
        }
    }
    EXPECT_TRUE(server.Calls().empty());

    // The start sets its own counts, replacing the maxima accepted above, so the path figures
    // below are based on 3.
    ASSERT_TRUE(Start(1, 3));
    server.Clear();
    EXPECT_FALSE(engine.SetInt(0, 145, 100000000));
    EXPECT_FALSE(engine.SetInt(0, 145, MLEngine::kMaxWalls + 1));
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_EQ(Int(0, 145), 0);
    EXPECT_EQ(Int(0, 146), 3);
    EXPECT_TRUE(engine.SetInt(0, 145, MLEngine::kMaxWalls));
    // The per-wall limit is reached exactly here: one listener and three sources keep the number
    // of paths small enough.
    EXPECT_EQ(Int(0, 146), 3 * (MLEngine::kMaxWalls + 1));

    // the paths bound the walls of a large scene: 16 x (3 + 1) x 128 = 8192
    server.maxSources = MLEngine::kMaxSources; // a server that grants them all
    ASSERT_TRUE(Start(MLEngine::kMaxListeners, MLEngine::kMaxSources));
    EXPECT_EQ(Int(0, 130), MLEngine::kMaxSources);
    server.Clear();
    // Four walls would need 16 x (4 + 1) x 128 = 10240 paths, above the 8192 allowed, and the
    // refusal must come before the server hears of it.
    EXPECT_FALSE(engine.SetInt(0, 145, 4));
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_TRUE(engine.SetInt(0, 145, 3));
    EXPECT_EQ(Int(0, 146), MLEngine::kMaxPaths);
}

// Switching 162 on adds one wall, which doubles the paths from 2 to 4, and its pose is turned by
// -90 degrees. Switching it off removes both again.
TEST_F(SceneTest, GroundReflectionMakesAndRemovesTheFloor) {
    ASSERT_TRUE(Start(1, 2));
    EXPECT_TRUE(engine.SetInt(0, 162, 1));
    EXPECT_EQ(Int(0, 145), 1);
    EXPECT_EQ(Int(0, 146), 4);
    float v[6];
    ASSERT_TRUE(engine.GetPose(0, 515, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_NEAR(v[4], -90, 1e-3);
    EXPECT_TRUE(engine.SetInt(0, 162, 0));
    EXPECT_EQ(Int(0, 145), 0);
    EXPECT_EQ(Int(0, 146), 2);
}

// Attribute 148 chooses the mode and 147 applies it to the sources, so 148 has to be set first.
TEST_F(SceneTest, GlobalSpatialisationModes) {
    ASSERT_TRUE(Start(1, 4));
    engine.SetInt(0, 148, 1);
    server.Clear();
    ASSERT_TRUE(engine.SetInt(0, 147, 0));
    std::vector<std::vector<float>> gains(4);
    // Keeps the first matching pair of gains for each source; later calls for the same source are
    // passed over because its slot is no longer empty. The check for a negative object comes
    // before the cast, which would turn it into a huge index.
    for (const auto& c : server.CallsOf("define_source"))
        if (c.type == 3 && c.count == 2 && c.object >= 0 && gains[size_t(c.object)].empty())
            gains[size_t(c.object)] = c.values;
    // The first two sources get mirrored pairs, each at -15 in one channel and -120 in the other.
    EXPECT_EQ(gains[1], (std::vector<float>{-15, -120}));
    EXPECT_EQ(gains[0], (std::vector<float>{-120, -15}));
    EXPECT_EQ(Int(2, 408), 0);

    engine.SetInt(0, 148, 3);
    ASSERT_TRUE(engine.SetInt(0, 147, 0));
    float a, e, r;
    engine.GetVector(1, 392, &a, &e, &r);
    // In this mode the same two sources are placed at 30 and -30 degrees, at a distance of 2.
    EXPECT_NEAR(a, 30, 1e-3);
    EXPECT_NEAR(r, 2, 1e-5);
    engine.GetVector(0, 392, &a, &e, &r);
    EXPECT_NEAR(a, -30, 1e-3);
    // With 148 at 7, applying the mode is refused.
    engine.SetInt(0, 148, 7);
    EXPECT_FALSE(engine.SetInt(0, 147, 0));
}

TEST_F(SceneTest, ApplyConfigStartsAndReleasesItsHolds) {
    SourceConfig config;
    // Setting the number alone creates no records, so this configuration is refused. SetNumSources
    // below makes the source records and the listener record that the later lines write to.
    config.numSources = 2;
    EXPECT_FALSE(engine.ApplyConfig(config)); // sources without a listener record
    ASSERT_TRUE(config.SetNumSources(2));
    EXPECT_FALSE(config.SetNumSources(-1));
    // Valid indexes are 0 and 1; one past the end gives null.
    EXPECT_EQ(config.GetSource(2), nullptr);
    config.GetSource(1)->amplitude = -9;
    config.GetSource(1)->wave.name = "a.wav";
    config.listener->amplitude = -4;
    config.headMapId = 6;
    // The engine has not been started in this test; applying the configuration does that and then
    // sets the values.
    ASSERT_TRUE(engine.ApplyConfig(config));
    EXPECT_TRUE(engine.IsStarted());
    EXPECT_EQ(Int(0, 129), 1);
    EXPECT_EQ(Int(0, 130), 2);
    EXPECT_EQ(Int(0, 133), 0); // a head map by file starts on map 0
    // These two attributes are the holds taken while a configuration is applied. They must be back
    // at 0 after success and after a refusal, or the engine would stay held.
    EXPECT_EQ(Int(0, 140), 0);
    EXPECT_EQ(Int(0, 160), 0);
    float f = 0;
    engine.GetFloat(1, 406, &f);
    EXPECT_EQ(f, -9);
    engine.GetFloat(0, 265, &f);
    EXPECT_EQ(f, -4);

    // no listener record, no sources: refused after the holds, which are released
    SourceConfig empty;
    EXPECT_FALSE(engine.ApplyConfig(empty));
    EXPECT_EQ(Int(0, 140), 0);
    EXPECT_EQ(Int(0, 160), 0);

    SourceConfig back;
    // The refused empty configuration changed nothing: the two sources and head map 6 of the
    // earlier one are still reported.
    ASSERT_TRUE(engine.GetConfig(back));
    EXPECT_EQ(back.sources.size(), 2u);
    EXPECT_EQ(back.units, 4);
    EXPECT_EQ(back.headMapId, 6);
    ASSERT_NE(back.listener, nullptr);
}

} // namespace
