/*
 * Feeds small keyword files to the reader and checks what arrives in the source configuration,
 * then checks the configuration's own records. A test prepares a record, writes its text to a
 * temporary file and reads that into the record, so values the text does not set keep what they
 * had before. Lines that do not fit are passed over, while a wrong header, too many sources or too
 * large a file make the read fail. The number of sources has to be set before listener and source
 * lines can take effect.
 */
#include "SourceConfigFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The process id and the counter keep names apart, both between test programs running together and
// within one. Binary mode keeps the line ends as given. The stream is a temporary, so it is closed
// before the path is returned. The caller removes the file.
std::string WriteFile(const std::string& text) {
    static int n = 0;
    const std::string path =
        ::testing::TempDir() + "mlg" + std::to_string(getpid()) + "_" + std::to_string(n++);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A record of three sources, as the editor prepares one before it reads a file.
SourceConfig Prepared(bool tracking = true) {
    SourceConfig c;
    // This also makes the listener record. Without it the reader passes over both LISTENER and
    // SOURCE lines.
    c.SetNumSources(3);
    c.useTrackingSettings = tracking;
    return c;
}

// The text is read into the record as it stands, so a second call builds on what the first one
// left.
bool ReadText(SourceConfig& c, const std::string& text) {
    const std::string path = WriteFile(text);
    const bool ok = SourceConfigFile::Read(c, path.c_str());
    std::remove(path.c_str());
    return ok;
}

} // namespace

TEST(SourceConfigFile, LinesOfEverySectionAndWhatIsPassedOver) {
    // Fresh records supply the default values for the cases in which a line must change nothing.
    const SourceConfigListener dl;
    const SourceConfigSource ds;
    using C = const SourceConfig&;
    // Each line is read alone after a header. Angles are given in degrees and kept in radians, so
    // 90 becomes 1.5707963. XYZ and HEAD_SIZE take effect only when complete. File names run to
    // the end of the line, blanks included, while NAME takes a single word. A source index outside
    // the three records is passed over, and keywords must match in case.
    const struct {
        const char* line;
        std::function<bool(C)> holds;
    } cases[] = {
        {"LISTENER YPR 90 0 0",
         [](C c) { return std::fabs(c.listener->pose[3] - 1.5707963f) < 1e-6; }},
        {"LISTENER XYZ 1 2 3", [](C c) { return c.listener->pose[2] == 3; }},
        {"LISTENER XYZ 1 2", [&](C c) { return c.listener->pose[0] == dl.pose[0]; }},
        {"LISTENER HEAD_SIZE 2 0.25 3 0.75",
         [](C c) { return c.listener->headSize[0] == 2 && c.listener->headSize[3] == 0.75f; }},
        {"LISTENER HEAD_SIZE 2 0.25 3", [](C c) { return c.listener->headSize[0] == 1; }},
        {"LISTENER GAIN x", [](C c) { return c.listener->amplitude == 0; }},
        {"LISTENER GAIN -6.5", [](C c) { return c.listener->amplitude == -6.5f; }},
        {"LISTENER TRACK 33", [](C c) { return c.listener->trackerSensor == 33; }},
        {"LISTENER MANUAL_HRTF_FILTER_LENGTH 7",
         [](C c) { return c.listener->manualFilterLength == 1; }},
        {"LISTENER SPEED_OF_SOUND 331.5", [](C c) { return c.speedOfSound == 331.5f; }},
        {"LISTENER GLOBAL_SPATIALIZE 0", [](C c) { return c.globalSpatialize == 0; }},
        {"LISTENER EQF_FILENAME eq\\My Phones.eqf\r\n",
         [](C c) { return c.listener->eqFile == "eq\\My Phones.eqf"; }},
        {"LISTENER INTERPOLATOR 3",
         [](C c) { return c.sources[0]->interpolator == 0; }}, // sources only
        {"LISTENER", [](C c) { return c.listener->amplitude == 0; }},
        {"SOURCE 2 GAIN -6",
         [](C c) { return c.sources[2]->amplitude == -6 && c.sources[2]->index == 2; }},
        {"SOURCE 3 GAIN -6", [](C c) { return c.sources[2]->amplitude == 0; }},
        {"SOURCE -1 GAIN -6", [](C c) { return c.sources[0]->amplitude == -1; }},
        {"SOURCE 1 UNKNOWN 5", [](C c) { return c.sources[1]->index == 1; }},
        {"SOURCE 0 TRACK 5",
         [](C c) { return c.sources[0]->trackerSensor == 5 && c.HasTracking(); }},
        {"SOURCE 0 YPR 180 -90 0",
         [](C c) {
             // Yaw and pitch land in the first two values: 180 degrees become pi, and -90 become
             // minus half of pi.
             return std::fabs(c.sources[0]->orientation[0] - 3.14159265f) < 1e-5 &&
                    std::fabs(c.sources[0]->orientation[1] + 1.5707963f) < 1e-5;
         }},
        {"SOURCE 1 AER 30 10 2.5", [](C c) { return c.sources[1]->orbitParams[2] == 2.5f; }},
        {"SOURCE 1 DOPPLER_ENABLE -3", [](C c) { return c.sources[1]->dopplerEnable == 1; }},
        {"SOURCE 1 PAN_GAIN -3 -9",
         [](C c) { return c.sources[1]->panGainLeft == -3 && c.sources[1]->panGainRight == -9; }},
        {"SOURCE 1 PAN_GAIN -3",
         [&](C c) {
             // Unlike XYZ, this line need not be complete: the left gain is taken and the right
             // one keeps its default.
             return c.sources[1]->panGainLeft == -3 &&
                    c.sources[1]->panGainRight == ds.panGainRight;
         }},
        {"SOURCE 1 NAME Drums left", [](C c) { return c.sources[1]->name == "Drums"; }},
        {"SOURCE 1 NAME", [](C c) { return c.sources[1]->name.empty(); }},
        {"SOURCE 0 SELECT 2 waves\\take one.wav\n",
         [](C c) {
             // The number comes first, and the rest of the line is the name, with its blank kept
             // and the line end removed.
             return c.sources[0]->inputChannel == 2 &&
                    c.sources[0]->wave.name == "waves\\take one.wav";
         }},
        {"SOURCE 0 SELECT x a.wav", [](C c) { return c.sources[0]->wave.name.empty(); }},
        {"SOURCE 0 RAD_PROFILE 3 -1 -2 -3",
         [](C c) {
             // Entries after the three given stay 0.
             const auto* s = c.sources[0].get();
             return s->radiationPoints == 3 && s->radiationProfile[2] == -3 &&
                    s->radiationProfile[3] == 0;
         }},
        {"SOURCE 0 RAD_PROFILE 4 -1 x -3",
         [](C c) {
             // The count stays at the 4 that was announced, although only one value was read.
             const auto* s = c.sources[0].get(); // stops at what it cannot read
             return s->radiationPoints == 4 && s->radiationProfile[0] == -1 &&
                    s->radiationProfile[2] == 0;
         }},
        {"SOURCE 0 RAD_PROFILE 40 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 "
         "7 7",
         [](C c) {
             // A count of 40 is cut to 32, the size of the profile. The last place holds a 1, so
             // the 7s at the end of the line were not stored there.
             return c.sources[0]->radiationPoints == 32 && c.sources[0]->radiationProfile[31] == 1;
         }},
        {"SOURCE 0 RAD_PROFILE -2 1", [](C c) { return c.sources[0]->radiationPoints == 0; }},
        {"UNITS 2", [](C c) { return c.units == 2; }},
        {"DRIVER 16", [](C c) { return c.driver == 16; }},
        {"TRACKING 2", [](C c) { return c.trackingMode == 2; }},
        {"AHM 6 heads\\My Head.ahm\n",
         [](C c) { return c.headMapId == 6 && c.listener->headMapFile == "heads\\My Head.ahm"; }},
        {"NUMSOURCES 5", [](C c) { return c.numSources == 5 && c.sources.size() == 5; }},
        {"NUMSOURCES -1", [](C c) { return c.numSources == 3 && c.sources.size() == 3; }},
        {"NUMSOURCES 3",
         [](C c) { return c.sources[0]->amplitude == -1; }}, // the same count keeps the records
        {"NUMSOURCES 0", [](C c) { return c.numSources == 0 && c.sources.empty() && c.listener; }},
        {"# SOURCE 0 GAIN 4", [](C c) { return c.sources[0]->amplitude == -1; }},
        {"!SOURCE 0 GAIN 4", [](C c) { return c.sources[0]->amplitude == -1; }},
        {"/SOURCE 0 GAIN 4", [](C c) { return c.sources[0]->amplitude == -1; }},
        {" SOURCE 0 GAIN 4", [](C c) { return c.sources[0]->amplitude == 4; }},
        {"source 0 GAIN 4", [](C c) { return c.sources[0]->amplitude == -1; }}, // case matters
        {"SOURCE 0 gain 4", [](C c) { return c.sources[0]->amplitude == -1; }},
        {"MLG 2.0", [](C c) { return c.numSources == 3; }},
        {"   \t", [](C c) { return c.numSources == 3; }},
    };
    for (const auto& t : cases) {
        SourceConfig c = Prepared();
        // With -1 instead of the default 0, a case can tell a line that was passed over from one
        // that reset or replaced the record.
        c.sources[0]->amplitude = -1;
        // The read succeeds for each of these lines, since a line it cannot use is no error.
        ASSERT_TRUE(ReadText(c, std::string("MLG 1.0\n") + t.line + "\n")) << t.line;
        EXPECT_TRUE(t.holds(c)) << t.line;
    }
}

TEST(SourceConfigFile, HeadersCommentsAndFilesThatCannotBeRead) {
    SourceConfig c = Prepared();
    EXPECT_TRUE(ReadText(c, "MLG 1.0\n! a scene\n# nothing else\n/ here\n\n\r\n"));
    EXPECT_EQ(c.numSources, 3);
    EXPECT_EQ(c.listener->amplitude, 0);
    EXPECT_EQ(c.trackingMode, 0);

    // Not a keyword file: nothing changes.
    for (const char* text :
         {"mlg 1.0\nUNITS 2\n", "\nMLG 1.0\nUNITS 2\n", "", "MLGX 1\nUNITS 2\n"}) {
        SourceConfig d = Prepared();
        EXPECT_FALSE(ReadText(d, text)) << text;
        EXPECT_EQ(d.units, SourceConfig().units) << text;
    }
    EXPECT_FALSE(SourceConfigFile::Read(c, "/nonexistent/scene.mlg"));

    // A line longer than the buffer goes on as the next line.
    SourceConfig d = Prepared();
    // The two characters "# " and 509 more make 511, as much as is taken at once here. UNITS then
    // starts a new piece and is read as a line of its own, although the file has it inside a
    // comment.
    EXPECT_TRUE(ReadText(d, "MLG 1\n# " + std::string(509, 'x') + "UNITS 3\nDRIVER 5\n"));
    EXPECT_EQ(d.units, 3);
    EXPECT_EQ(d.driver, 5);

    // Binary junk and very long lines do not upset it.
    std::string junk = "MLG 1\n";
    // 37 is odd, so its multiples run through all 256 byte values, zero and line ends among them,
    // before they repeat.
    for (int i = 0; i < 4000; ++i) junk += char((i * 37) % 256);
    // The largest int as a count, followed by a number of 3000 digits, must still end in 32 points
    // and let the UNITS line after it be read.
    junk += "\nSOURCE 1 RAD_PROFILE 2147483647 " + std::string(3000, '1') + "\nUNITS 1\n";
    SourceConfig e = Prepared();
    EXPECT_TRUE(ReadText(e, junk));
    EXPECT_EQ(e.units, 1);
    EXPECT_EQ(e.sources[1]->radiationPoints, 32);
}

// The source count is checked before anything is allocated, the file's size as it is read;
// either refuses the file with a message naming what was wrong.
TEST(SourceConfigFile, CapsTheSourceCountAndTheFileSize) {
    const struct {
        std::string text;
        bool read;
        int sources;       // the count afterwards
        const char* error; // the start of the message
    } cases[] = {
        {"MLG 1\nNUMSOURCES 128\n", true, 128, ""},
        {"MLG 1\n# a lot\nNUMSOURCES 129\nUNITS 1\n", false, 3,
         "line 3: NUMSOURCES 129 is more than 128 sources"},
        {"MLG 1\nNUMSOURCES 2147483647\n", false, 3, "line 2: NUMSOURCES 2147483647"},
        {"MLG 1\nNUMSOURCES 99999999999\n", true, 3, ""}, // no int: passed over
        {"MLG 1\nNUMSOURCES -5\n", true, 3, ""},
        {"MLG 1\n" + std::string(SourceConfigFile::kMaxBytes, '#'), false, 3,
         "the file is larger than 1024 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // Starting with a text shows that a successful read empties the message and does not
        // merely leave it alone.
        std::string error = "stale";
        const std::string path = WriteFile(c.text);
        SourceConfig fromFile = Prepared();
        EXPECT_EQ(SourceConfigFile::Read(fromFile, path.c_str(), &error), c.read);
        std::remove(path.c_str());
        // Finding the text at position 0 means that the message starts with it. An empty text
        // matches anything, so the next check demands an empty message for files that were read.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(c.read, error.empty());
        // A refused count leaves the three prepared sources in place.
        EXPECT_EQ(fromFile.numSources, c.sources);
        EXPECT_EQ(int(fromFile.sources.size()), c.sources);
    }
    // A file that never ends stops at the cap.
    SourceConfig c = Prepared();
    std::string error;
    // This device delivers zeros without end, so the limit has to work on the bytes read and not
    // on a size asked for beforehand.
    EXPECT_FALSE(SourceConfigFile::Read(c, "/dev/zero", &error));
    EXPECT_EQ(error, "the file is larger than 1024 KB");
    // Not a keyword file: no message.
    EXPECT_FALSE(SourceConfigFile::Read(c, "/nonexistent/scene.mlg", &error));
    EXPECT_EQ(error, "");
}

TEST(SourceConfigFile, NumbersThatAreNotFiniteAreNotRead) {
    SourceConfig c = Prepared();
    // 1e40 is an ordinary number in the text but beyond the range of a float, so it counts as
    // infinite. One such value drops a whole XYZ, AER or HEAD_SIZE line.
    ASSERT_TRUE(ReadText(c, "MLG 1\nLISTENER GAIN inf\nLISTENER XYZ 1 nan 3\n"
                            "SOURCE 0 GAIN 1e40\nSOURCE 1 AER -INFINITY 0 1\n"
                            "SOURCE 2 RAD_PROFILE 3 1 nan 2\nLISTENER HEAD_SIZE 1 2 3 NAN\n"));
    const SourceConfigListener dl;
    const SourceConfigSource ds;
    EXPECT_EQ(c.listener->amplitude, dl.amplitude);
    EXPECT_EQ(c.listener->pose[0], dl.pose[0]);
    EXPECT_EQ(c.listener->headSize[0], dl.headSize[0]);
    EXPECT_EQ(c.sources[0]->amplitude, ds.amplitude);
    EXPECT_EQ(c.sources[1]->orbitParams[0], ds.orbitParams[0]);
    // the profile stops at the first number it cannot read
    EXPECT_EQ(c.sources[2]->radiationProfile[0], 1);
    EXPECT_TRUE(std::isfinite(c.sources[2]->radiationProfile[1]));
}

TEST(SourceConfigFile, TrackingSettingsArePassedOverWhenNotUsed) {
    SourceConfig c = Prepared(false);
    // The gain comes after the tracking lines, to show that they are passed over one by one and
    // reading goes on.
    ASSERT_TRUE(
        ReadText(c, "MLG 1.0\nTRACKING 2\nLISTENER TRACK 3\nSOURCE 0 TRACK 5\nSOURCE 1 GAIN -2\n"));
    EXPECT_EQ(c.trackingMode, 0);
    // -1 stands for no sensor, which is why HasTracking is false at the end.
    EXPECT_EQ(c.listener->trackerSensor, -1);
    EXPECT_EQ(c.sources[0]->trackerSensor, -1);
    EXPECT_EQ(c.sources[1]->amplitude, -2);
    EXPECT_FALSE(c.HasTracking());
}

TEST(SourceConfigFile, HeadMapLineSetsOrClearsTheFile) {
    SourceConfig c = Prepared();
    ASSERT_TRUE(ReadText(c, "MLG 1.0\nAHM 6 C:\\head maps\\subject 3.ahm\n"));
    EXPECT_EQ(c.headMapId, 6);
    EXPECT_EQ(c.listener->headMapFile, "C:\\head maps\\subject 3.ahm");
    // The record is the same as before, so the empty name shows that a line without a file clears
    // the old one.
    ASSERT_TRUE(ReadText(c, "MLG 1.0\nAHM 2\n"));
    EXPECT_EQ(c.headMapId, 2);
    EXPECT_EQ(c.listener->headMapFile, "");
    // Without a listener record only the id is taken.
    SourceConfig none;
    ASSERT_TRUE(ReadText(none, "MLG 1.0\nAHM 4 a.ahm\nLISTENER GAIN 3\nSOURCE 0 GAIN 3\n"));
    EXPECT_EQ(none.headMapId, 4);
    EXPECT_EQ(none.listener, nullptr);
}

TEST(SourceConfigFile, WaveOptionsNeedAllNineValues) {
    SourceConfig c = Prepared();
    const SignalOptions before = c.sources[0]->wave.desc;
    // Eight values are one too few, and the byte comparison shows that not even the first of them
    // was taken.
    ASSERT_TRUE(ReadText(c, "MLG 1.0\nSOURCE 0 WAVE_EX 1 0 0 4 1 48000 3 1000\n"));
    EXPECT_EQ(std::memcmp(&c.sources[0]->wave.desc, &before, sizeof before), 0);
    // The values are in order channel, quality, memory, sample type, memory quality, rate, loop
    // count, loop start and loop end. The start is written in hex, so 0x10 becomes 16, and the end
    // of 9000000000 needs 64 bits. The persistent option is not on the line and stays 0.
    ASSERT_TRUE(ReadText(c, "MLG 1.0\nSOURCE 0 WAVE_EX 1 -1 0 4 1 48000 3 0x10 9000000000\n"));
    const SignalOptions o = c.sources[0]->wave.desc; // packed: compared by value
    const int32_t ints[] = {o.channel, o.persistent,         o.interpolator_quality,
                            o.memory,  o.memory_sample_type, o.memory_interpolator_quality};
    EXPECT_EQ(std::vector<int32_t>(std::begin(ints), std::end(ints)),
              (std::vector<int32_t>{1, 0, -1, 0, 4, 1}));
    const float rate = o.memory_sample_rate;
    EXPECT_EQ(rate, 48000);
    const int64_t loops[] = {o.memory_loop_count, o.memory_loop_start_us, o.memory_loop_end_us};
    EXPECT_EQ(std::vector<int64_t>(std::begin(loops), std::end(loops)),
              (std::vector<int64_t>{3, 16, 9000000000}));

    // The description's copy takes the name and every option byte.
    c.sources[0]->wave.name = "a.wav";
    // The sources are held through pointers, so this also checks that a copied configuration has
    // records filled with the same contents.
    SourceConfig copy = c;
    EXPECT_EQ(copy.sources[0]->wave.name, "a.wav");
    EXPECT_EQ(std::memcmp(&copy.sources[0]->wave.desc, &o, sizeof o), 0);
}

TEST(SourceConfig, RecordsAreMadeWithTheirDefaultsAndResizedAfresh) {
    SourceConfig c;
    EXPECT_EQ(c.listener, nullptr);
    // A head map needs the listener record for its file name, so this is refused until sources
    // have been set.
    EXPECT_FALSE(c.SetHeadMap(2, "a.ahm"));
    ASSERT_TRUE(c.SetNumSources(2));
    const SourceConfigListener& l = *c.listener;
    // A new record has index -1. In the table of lines above, a record has its own number once a
    // SOURCE line has named it.
    EXPECT_EQ(l.index, -1);
    EXPECT_EQ(l.filterLength, 128);
    EXPECT_FLOAT_EQ(l.interAuralDistance, 15.24f);
    EXPECT_EQ(l.renderingModel, 0);
    const SourceConfigSource& s = *c.GetSource(1);
    EXPECT_EQ(s.index, -1);
    EXPECT_FLOAT_EQ(s.zeroDbDistance, 25.4f);
    EXPECT_FLOAT_EQ(s.groundReflectionGain, 0.316f);
    EXPECT_EQ(s.timeDelay, 1);
    EXPECT_EQ(s.controlWave, 1);
    EXPECT_EQ(s.headLink, -1);
    // An index outside the records gives null, at both ends, and no failure.
    EXPECT_EQ(c.GetSource(2), nullptr);
    EXPECT_EQ(c.GetSource(-1), nullptr);

    c.GetSource(0)->amplitude = -3;
    ASSERT_TRUE(c.SetNumSources(2)); // the same count: kept
    EXPECT_EQ(c.GetSource(0)->amplitude, -3);
    // Another count replaces the records, even those that would still fit, so the gain of source 0
    // is back at its default. Values must be set after the count.
    ASSERT_TRUE(c.SetNumSources(3)); // another: all new
    EXPECT_EQ(c.GetSource(0)->amplitude, 0);
    // A refused count, negative or above the limit, leaves the three records and the number as
    // they were.
    EXPECT_FALSE(c.SetNumSources(-1));
    EXPECT_FALSE(c.SetNumSources(SourceConfig::kMaxSources + 1)); // nothing allocated
    EXPECT_FALSE(c.SetNumSources(1 << 30));
    EXPECT_EQ(c.sources.size(), 3u);
    EXPECT_EQ(c.numSources, 3);

    ASSERT_TRUE(c.SetHeadMap(6, "x.ahm"));
    EXPECT_EQ(c.listener->headMapFile, "x.ahm");
    // A null name is allowed and clears the file.
    ASSERT_TRUE(c.SetHeadMap(1, nullptr));
    EXPECT_EQ(c.listener->headMapFile, "");
    EXPECT_FALSE(c.HasTracking());
    // Sensor 0 counts as tracking, so the check must be against negative values and not against
    // zero.
    c.listener->trackerSensor = 0;
    EXPECT_TRUE(c.HasTracking());
    // Clearing removes the listener too, which brings the record back to the state in which
    // SetHeadMap is refused.
    c.Clear();
    EXPECT_EQ(c.listener, nullptr);
    EXPECT_TRUE(c.sources.empty());
}
