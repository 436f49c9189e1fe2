// Engine data files: what a save writes, and how a load replays, reports and stops.
#include "CritSecLock.h"
#include "EngineDataReader.h"
#include "MLEngine.h"
#include "MessageMeter.h"
#include "RecordingConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary directory and an engine on a recording connection, so no real
// audio server is needed.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/mld-XXXXXX";
        dir = ::mkdtemp(templ);
    }
    void TearDown() override {
        // With an error code the removal reports failure instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string File(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a load.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The counts are set before control 136, which starts the engine with them; its result tells
    // whether the start worked.
    bool Start(MLEngine& e, int listeners, int sources) {
        e.SetInt(0, 129, listeners);
        e.SetInt(0, 130, sources);
        e.SetInt(0, 132, 4);
        e.SetInt(0, 178, 1000);
        return e.Control(0, 136);
    }

    fs::path dir;
    // The order of these members matters. The engine is given the connection's address, and the
    // guard takes the engine's lock for the whole test. Destruction runs in reverse, so the lock
    // is released before the engine goes, and the engine goes before its connection.
    RecordingConnection server;
    MLEngine engine{&server};
    CritSecLock guard{engine.GetLock()};
    MessageMeter sink;
};

TEST_F(DataTest, AnEngineNotStartedSavesItsOwnSectionOnly) {
    const std::string path = (dir / "a.mld").string();
    ASSERT_TRUE(engine.SaveData(path.c_str()));
    const std::string text = Read(path);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test that does not scan the file.
    EXPECT_EQ(text.rfind("MLDATv2 2009 MixLane Data Format \n//-------- MixLane Engine --------\n"
                         "NumListeners",
                         0),
              0u)
        << text;
    // The space keeps this from matching the NumListeners line, where an s follows.
    EXPECT_EQ(text.find("Listener "), std::string::npos);
    EXPECT_EQ(text.find("Status"), std::string::npos);
    EXPECT_NE(text.find("CtrlStart"), std::string::npos);
    // A save does not create a missing directory; it returns false.
    EXPECT_FALSE(engine.SaveData((dir / "missing/a.mld").string().c_str()));
}

// The first four characters decide: "MLSEQv1" is refused as MLSE, while a bare "MLDA" loads as an
// empty scene. An empty message in a row means that the load must be silent.
TEST_F(DataTest, SignaturesAndOpeningDecideFirst) {
    struct Case {
        std::string text, message;
        bool ok;
    } cases[] = {
        {"MLSEQv1 2009 sequence\n", "bad file signature (MLSE)", false},
        {"", "bad file signature ()", false},
        {"MLDA\n", "", true},
        {"MLDATv2 2009 MixLane Data Format \n", "", true},
    };
    for (const Case& c : cases) {
        sink.texts.clear();
        const std::string path = File("x.mld", c.text);
        EXPECT_EQ(engine.LoadData(path.c_str(), &sink), c.ok) << c.text;
        if (c.message.empty()) {
            EXPECT_TRUE(sink.texts.empty()) << c.text;
        } else {
            ASSERT_EQ(sink.texts.size(), 1u);
            EXPECT_EQ(sink.texts[0], path + ":  " + c.message);
        }
    }
    sink.texts.clear();
    EXPECT_FALSE(engine.LoadData((dir / "none.mld").string().c_str(), &sink));
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{(dir / "none.mld").string() + ":  unable to open file"}));
}

TEST_F(DataTest, RefusedLinesReportAndGoOnButParseErrorsStop) {
    const std::string path = File("x.mld", "MLDATv2\n"
                                           "NumListeners 0 0 1\n\n"
                                           "NumSources 0 0 4\n"
                                           "CtrlStart 0 0\n"
                                           "//-------- Source 0 --------\n"
                                           "SrcAmplitude 9 0 -6\n"
                                           "SrcAmplitude 2 0 -7\n"
                                           "Bogus 0 0 1\n"
                                           "SrcAmplitude 3 0 -8\n");
    EXPECT_FALSE(engine.LoadData(path.c_str(), &sink));
    ASSERT_EQ(sink.texts.size(), 3u);
    EXPECT_EQ(sink.texts[0], path + ": Line 4: Failed to Set: \"SrcAmplitude 9 0 -6\".");
    EXPECT_EQ(sink.texts[1], "Invalid attribute: \"Bogus\".");
    EXPECT_EQ(sink.texts[2], path + ": Line 6: Parse error: \"Bogus 0 0 1\".");
    float amplitude = 0;
    engine.GetFloat(2, 406, &amplitude);
    EXPECT_EQ(amplitude, -7); // set before the failing line, kept
    engine.GetFloat(3, 406, &amplitude);
    EXPECT_EQ(amplitude, 0);
}

// A line and a file are read up to their caps only; beyond, the load ends with a message.
TEST_F(DataTest, LongLinesAndLongFilesEndTheLoad) {
    // The value itself is complete and valid; the run of x behind it is what takes the line over
    // the cap.
    const std::string line =
        "SrcAmplitude 0 0 -6 " + std::string(EngineDataReader::kMaxLineBytes, 'x');
    // Comment lines are not numbered as records, but their bytes count towards the file cap.
    std::string comments;
    while (comments.size() <= EngineDataReader::kMaxFileBytes) comments += "// a comment line\n";
    // The caps appear as digits in the expected messages, so changing either constant means
    // changing these texts as well. An overlong first line is reported as a bad signature, cut to
    // four characters.
    struct {
        std::string text, message;
    } cases[] = {
        {"MLDATv2\n" + line + "\n", "more than 65536 bytes in one line."},
        {"MLDA" + std::string(EngineDataReader::kMaxLineBytes, 'v'), "bad file signature (MLDA)"},
        {"MLDATv2\n" + comments, "more than 16777216 bytes."},
    };
    for (const auto& c : cases) {
        sink.texts.clear();
        const std::string path = File("long.mld", c.text);
        EXPECT_FALSE(engine.LoadData(path.c_str(), &sink));
        EXPECT_EQ(sink.texts, std::vector<std::string>{path + ":  " + c.message});
    }
}

TEST_F(DataTest, AMeterThatAsksToStopEndsTheLoad) {
    struct Stopping : MessageMeter {
        bool StopRequested() override { return true; }
    } meter;
    const std::string path = File("x.mld", "MLDATv2\nNumSources 0 0 4\n");
    EXPECT_FALSE(engine.LoadData(path.c_str(), &meter));
    EXPECT_EQ(meter.texts, std::vector<std::string>{path + ": Line 0: stopped."});
    int n = 0;
    engine.GetInt(0, 130, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(DataTest, AFailedStartEndsTheLoad) {
    server.maxSources = 2;
    const std::string path = File("x.mld", "MLDATv2\nNumListeners 0 0 1\nNumSources 0 0 3\n"
                                           "CtrlStart 0 0\nSrcAmplitude 0 0 -6\n");
    EXPECT_FALSE(engine.LoadData(path.c_str(), &sink));
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], path + ": Line 2: Init failed because not enough sources returned.");
}

TEST_F(DataTest, ASavedSceneComesBackIntoAnotherEngine) {
    ASSERT_TRUE(Start(engine, 2, 6));
    engine.SetInt(0, 145, 1);
    engine.SetFloat(5, 406, -12);
    engine.SetString(4, 386, "cello", 5);
    engine.SetFloat(1, 265, -3);
    const std::string a = (dir / "a.mld").string(), b = (dir / "b.mld").string();
    ASSERT_TRUE(engine.SaveData(a.c_str()));

    RecordingConnection other;
    MLEngine fresh(&other);
    CritSecLock lock(fresh.GetLock());
    // Started deliberately small, so loading has to take a running engine from one listener and
    // one source to two and six.
    ASSERT_TRUE(Start(fresh, 1, 1));
    // The test for an empty list protects the index, since a load could fail without leaving a
    // message.
    ASSERT_TRUE(fresh.LoadData(a.c_str(), &sink)) << (sink.texts.empty() ? "" : sink.texts[0]);
    EXPECT_TRUE(sink.texts.empty()) << sink.texts[0];
    EXPECT_EQ(fresh.NumListeners(), 2);
    EXPECT_EQ(fresh.NumSources(), 6);
    EXPECT_EQ(fresh.NumWalls(), 1);
    float f = 0;
    fresh.GetFloat(5, 406, &f);
    EXPECT_EQ(f, -12);
    char name[16];
    fresh.GetString(4, 386, name, sizeof name);
    EXPECT_STREQ(name, "cello");
    ASSERT_TRUE(fresh.SaveData(b.c_str()));
    // Comparing the two saves as text also covers the attributes not read back one by one above.
    EXPECT_EQ(Read(a), Read(b));
}

} // namespace
