/*
 * Checks how the text form of a source list is parsed and written, how one record converts between
 * rectangular and spherical positions, and how a document hands out ids and tracks changes. The
 * parsing tests feed strings through a helper that returns the list, then compare it record by
 * record with a table of expected values. Records hold angles in radians while the text holds
 * degrees, so comparisons convert before they apply a tolerance. Files are touched where the byte
 * cap is tested and in a temporary directory for the load and save test.
 */
#include "SourceListFile.h"
#include "QuorvineDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace quorvine;

namespace {

struct Expect {
    // The word exactly as the line had it: a live source named "010" keeps that name, though its
    // channel reads as 10.
    std::string name;
    bool live;
    int channel;
    float a, b, c; // x y z, or azimuth and elevation in degrees and range
    float gain;
    int fileChannel;
    std::string label;
    bool spherical;
};

// The id passed in is the record's place among the kept lines. Angles get a tolerance of 1e-4
// degrees because they went through a conversion to radians, while coordinates, range and gain
// need to match to float precision.
void CheckSource(const SourceRecord& r, const Expect& e, int id) {
    EXPECT_EQ(r.id, id);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.live, e.live) << e.name;
    EXPECT_EQ(r.channelNumber, e.channel) << e.name;
    EXPECT_EQ(r.spherical, e.spherical) << e.name;
    if (e.spherical) {
        EXPECT_NEAR(r.sph[0] * kDegreesPerRadian, e.a, 1e-4) << e.name;
        EXPECT_NEAR(r.sph[1] * kDegreesPerRadian, e.b, 1e-4) << e.name;
        EXPECT_FLOAT_EQ(r.sph[2], e.c) << e.name;
    } else {
        EXPECT_FLOAT_EQ(r.rect[0], e.a) << e.name;
        EXPECT_FLOAT_EQ(r.rect[1], e.b) << e.name;
        EXPECT_FLOAT_EQ(r.rect[2], e.c) << e.name;
    }
    EXPECT_FLOAT_EQ(r.gain, e.gain) << e.name;
    EXPECT_EQ(r.fileChannel, e.fileChannel) << e.name;
    EXPECT_EQ(r.label, e.label) << e.name;
}

// EXPECT_TRUE is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns a list. After a failed parse the caller still gets a list and goes on.
SourceList Read(const std::string& text) {
    SourceList list;
    std::string error;
    EXPECT_TRUE(SourceListFile::Parse(text, list, error)) << error;
    return list;
}

} // namespace

// Each row is a whole file. With no unit line the list is in inches, and keywords match in any
// case. A name counts as a live channel when it is digits throughout and fits an int: "010" is
// channel 10, not octal 8, "12a.wav" is a wave, and 99999999999 is above 2147483647 and so a wave
// too.
TEST(SourceListFile, ReadsFiles) {
    const struct {
        const char* what;
        std::string text;
        int units;
        std::vector<Expect> sources;
    } cases[] = {
        {"comments and keywords only: the last units named",
         "# a\r\nfeet\r\nSPHERICAL\n\nMeters\n",
         UnitMeters,
         {}},
        {"no mode lines: rectangular",
         "CMETERS\nwaves\\a.wav 1 2 3 -3 1 Front left\n",
         UnitCentimeters,
         {{"waves\\a.wav", false, 0, 1, 2, 3, -3, 1, "Front left", false}}},
        {"a live source after leading blanks",
         "SPHERICAL\n   3 10 0 1 -6\n",
         UnitInches,
         {{"3", true, 3, 10, 0, 1, -6, 0, "", true}}},
        {"a label of two words, blanks around it trimmed",
         "spherical\nw.wav 90 -45 2 0.5 2   two  words \t\r\n",
         UnitInches,
         {{"w.wav", false, 0, 90, -45, 2, 0.5f, 2, "two  words", true}}},
        {"name, coordinates and gain only: file channel 0, no label",
         "x.wav 1 2 3 4\n",
         UnitInches,
         {{"x.wav", false, 0, 1, 2, 3, 4, 0, "", false}}},
        {"an unreadable file channel: no label either",
         "x.wav 1 2 3 4 chan label\n",
         UnitInches,
         {{"x.wav", false, 0, 1, 2, 3, 4, 0, "", false}}},
        {"a hash joined to a word is a source name, dropped when its numbers do not read; ids "
         "count kept lines",
         "#note this is text\n#w.wav 1 2 3 4\nshort 1 2 3\nbad 1 x 3 4\nok.wav 0 0 1 0 0\n",
         UnitInches,
         {{"#w.wav", false, 0, 1, 2, 3, 4, 0, "", false},
          {"ok.wav", false, 0, 0, 0, 1, 0, 0, "", false}}},
        {"modes switch between lines; digits read as decimal",
         "RECTANGULAR\n010 1 0 0 0\nSPHERICAL extra words\n12a.wav 45 0 1 0\n",
         UnitInches,
         {{"010", true, 10, 1, 0, 0, 0, 0, "", false},
          {"12a.wav", false, 0, 45, 0, 1, 0, 0, "", true}}},
        {"an empty text", "", UnitInches, {}},
        {"blank lines and a lone CR", "\r\r\n \t \n\r", UnitInches, {}},
        {"a digit name too large for an int is a wave name",
         "99999999999 1 2 3 4\n",
         UnitInches,
         {{"99999999999", false, 0, 1, 2, 3, 4, 0, "", false}}},
    };
    for (const auto& c : cases) {
        // Names the row in any failure printed below, including those raised inside CheckSource.
        SCOPED_TRACE(c.what);
        const SourceList list = Read(c.text);
        EXPECT_EQ(list.units, c.units);
        // Has to be an ASSERT: with fewer records than expected, the loop below would index past
        // the end of the list.
        ASSERT_EQ(list.sources.size(), c.sources.size());
        for (size_t i = 0; i < c.sources.size(); ++i)
            CheckSource(list.sources[i], c.sources[i], int(i));
    }
}

// Writes one list with a fixed layout, then a mixed one that must survive being read again.
TEST(SourceListFile, WritesModeLinesAndRoundTrips) {
    SourceList list = Read("x.wav 1 2 3 4\n");
    // Coordinates carry six decimals and the gain two. The spaces after the file channel stay even
    // when no label follows, and lines end in CR LF.
    EXPECT_EQ(SourceListFile::Format(list),
              "# Channel/Wavefile      X_Loc  Y_Loc  Z_Loc  Gain  FileChnl\r\n"
              "# Channel/Wavefile      Azim   Elev   Range  Gain  FileChnl\r\n"
              "INCHES\r\n\r\nRECTANGULAR\r\n"
              "x.wav  1.000000  2.000000  3.000000     4.00    0  \r\n");

    // The order spherical, rectangular, rectangular, spherical makes the writer switch modes in
    // both directions within one file.
    SourceList mixed;
    mixed.units = UnitMillimeters;
    SourceRecord a, b, c, d;
    a.name = "a.wav";
    // Given in radians and written in degrees: 0.123456 becomes 7.073508 and -0.5 becomes
    // -28.647890, while the range 2.5 is written as it is.
    a.SetSpherical(0.123456f, -0.5f, 2.5f);
    a.gain = -12.345f;
    a.fileChannel = 1;
    a.label = "Left speaker";
    // The text has no separate mark for a live source, so the name must be the channel's digits
    // for the reader to see it as live again.
    b.name = "4";
    b.live = true;
    b.channelNumber = 4;
    b.SetRectangular(-1.5f, 0.25f, 3);
    // The copy takes over the position and channel number 4 as well. With live off and a wave name
    // it must come back as a wave; the comparison below leaves channelNumber out.
    c = b;
    c.name = "c.wav";
    c.live = false;
    d = a;
    d.name = "d.wav";
    // An empty label must come back empty, not as leftover blanks from the end of the line.
    d.label.clear();
    mixed.sources = {a, b, c, d};
    const std::string text = SourceListFile::Format(mixed);
    EXPECT_NE(text.find("MMETERS\r\n\r\nSPHERICAL\r\na.wav  7.073508  -28.647890  2.500000   "
                        "-12.35    1  Left speaker\r\nRECTANGULAR\r\n4  -1.500000"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nc.wav  -1.500000  0.250000  3.000000     0.00    0  \r\nSPHERICAL\r\n"
                        "d.wav"),
              std::string::npos)
        << text;

    const SourceList back = Read(text);
    // Stops here on a lost or extra record, since the loop indexes both lists up to 4.
    ASSERT_EQ(back.sources.size(), 4u);
    EXPECT_EQ(back.units, UnitMillimeters);
    for (size_t i = 0; i < 4; ++i) {
        const SourceRecord &was = mixed.sources[i], &now = back.sources[i];
        EXPECT_EQ(now.name, was.name);
        EXPECT_EQ(now.live, was.live);
        EXPECT_EQ(now.spherical, was.spherical);
        EXPECT_EQ(now.label, was.label);
        EXPECT_EQ(now.fileChannel, was.fileChannel);
        // Two decimals can be off by 0.005: -12.345 is written as -12.35. The tolerance lies just
        // above that.
        EXPECT_NEAR(now.gain, was.gain, 0.0051);
        for (int k = 0; k < 3; ++k) {
            // The two angles are rounded to six decimals of a degree on the way out, so they are
            // compared in degrees. The range and the rectangular values used here are exact in six
            // decimals and are compared as floats.
            if (was.spherical && k < 2)
                EXPECT_NEAR(now.sph[k] * kDegreesPerRadian, was.sph[k] * kDegreesPerRadian, 1e-6)
                    << was.name;
            else
                EXPECT_FLOAT_EQ(was.spherical ? now.sph[k] : now.rect[k],
                                was.spherical ? was.sph[k] : was.rect[k]);
        }
    }
}

// Numbers that are not finite would reach the server as poses it cannot use: the file is
// refused, naming the line (as an editor counts lines, blank ones included).
TEST(SourceListFile, RefusesNumbersThatAreNotFinite) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"a.wav 1e400 0 0 0\n", "line 1:"},
        {"FEET\n\n\r\nSPHERICAL\r\na.wav 0 nan 0 0\n", "line 5:"},
        {"a.wav 0 0 inf 0\n", "line 1:"},
        {"ok.wav 0 0 0 0\rb.wav 0 0 0 -INFINITY 1 L\n", "line 2:"},
        {"a.wav 0 0 0 1e39\n", "line 1:"}, // beyond a float
        {"a.wav -1e400 0 0 0\n", "line 1:"},
        {"a.wav 0x1p200 0 0 0\n", "line 1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SourceList list;
        // Set to something other than the inches of a fresh list or the FEET of the second row, so
        // that a partly written result would show.
        list.units = UnitMeters;
        std::string error;
        EXPECT_FALSE(SourceListFile::Parse(c.text, list, error));
        // rfind with position 0 can match at the start alone, so this asks that the message begin
        // with the line number.
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
        EXPECT_NE(error.find("not a finite number"), std::string::npos) << error;
        EXPECT_EQ(list.units, UnitMeters); // the output untouched
    }
    // A dropped line is not refused: its numbers were never read.
    EXPECT_EQ(Read("a.wav 0 0 0\nb.wav nan\n").sources.size(), 0u);
}

TEST(SourceListFile, CapsBytesAndSources) {
    SourceList list;
    std::string error;
    // /dev/zero never ends: the cap stops the read as the bytes arrive.
    EXPECT_FALSE(SourceListFile::Load("/dev/zero", list, error));
    // The same list and error string serve the next check, which expects its own message.
    EXPECT_NE(error.find("larger than 16 MB"), std::string::npos) << error;
    std::string many;
    // The <= gives one line more than the cap: 200001 lines, the last of which is the first to be
    // refused.
    for (size_t i = 0; i <= SourceListFile::kMaxSources; ++i) many += "a 0 0 0 0\n";
    EXPECT_FALSE(SourceListFile::Parse(many, list, error));
    EXPECT_NE(error.find("line 200001: more than 200000 sources"), std::string::npos) << error;
}

TEST(SourceListFile, FilesOnDisk) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vkquorvine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CQuorvineDoc doc;
    std::string error;
    EXPECT_FALSE(doc.Load((dir / "missing.spr").string(), error));
    EXPECT_NE(error.find("missing.spr"), std::string::npos);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(dir / "in.spr", std::ios::binary) << "FEET\nSPHERICAL\nw.wav 30 0 2 -1 0 L\n";
    ASSERT_TRUE(doc.Load((dir / "in.spr").string(), error)) << error;
    EXPECT_EQ(doc.Units(), UnitFeet);
    ASSERT_EQ(doc.Sources().size(), 1u);
    ASSERT_TRUE(doc.Save((dir / "out.spr").string(), error)) << error;
    // A successful save must leave no temporary file beside its result.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.spr.tmp"));
    CQuorvineDoc again;
    ASSERT_TRUE(again.Load((dir / "out.spr").string(), error));
    EXPECT_EQ(again.Sources()[0].label, "L");
    // Missing parent directories make the save fail; they are not created for it.
    EXPECT_FALSE(doc.Save((dir / "no" / "such" / "x.spr").string(), error));
    std::filesystem::remove_all(dir);
}

// Each row is checked both ways on the same record: set as rectangular and read as spherical, then
// the reverse.
TEST(SourceRecord, Conversions) {
    const double pi = 3.14159265358979;
    const struct {
        // Angles are in radians. Azimuth runs from +x towards +y, and elevation is positive
        // towards +z. For (1, 1, √2) the horizontal length is √2, equal to the height, so the
        // elevation is 45 degrees and the range 2.
        float x, y, z, az, el, r;
    } cases[] = {
        {1, 0, 0, 0, 0, 1},
        {0, 2, 0, float(pi / 2), 0, 2},
        {-1, 0, 0, float(pi), 0, 1},
        {0, 0, 3, 0, float(pi / 2), 3},   // straight up: azimuth 0
        {0, 0, -1, 0, float(-pi / 2), 1}, // straight down
        {0, 0, 0, 0, 0, 0},               // the origin: angles 0
        {1, 1, std::sqrt(2.0f), float(pi / 4), float(pi / 4), 2},
        {0, -1, 0, float(-pi / 2), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        SourceRecord r;
        r.SetRectangular(c.x, c.y, c.z);
        EXPECT_FALSE(r.spherical);
        float s[3];
        r.GetSpherical(s);
        EXPECT_NEAR(s[0], c.az, 1e-5);
        EXPECT_NEAR(s[1], c.el, 1e-5);
        EXPECT_NEAR(s[2], c.r, 1e-5);
        r.SetSpherical(c.az, c.el, c.r);
        EXPECT_TRUE(r.spherical);
        float v[3];
        r.GetRectangular(v);
        EXPECT_NEAR(v[0], c.x, 1e-5);
        EXPECT_NEAR(v[1], c.y, 1e-5);
        EXPECT_NEAR(v[2], c.z, 1e-5);
    }
    // A new record already lies at x = 1, away from the listener's origin.
    SourceRecord fresh;
    float v[3];
    fresh.GetRectangular(v);
    EXPECT_FLOAT_EQ(v[0], 1);
}

// Ids name records independently of their place in the list, until they are renumbered.
TEST(QuorvineDoc, SourceOperations) {
    CQuorvineDoc doc;
    EXPECT_EQ(doc.Units(), UnitInches);
    EXPECT_TRUE(doc.Sources().empty());
    SourceRecord r;
    int id = -1;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(doc.AddSource(r, id));
    EXPECT_TRUE(doc.IsModified());
    // Cleared so that the next check shows the deletion itself setting the flag.
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(doc.DeleteSource(2));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.DeleteSource(2));
    // ids 0, 1, 3: the lowest free one is 2, appended at the end.
    ASSERT_TRUE(doc.AddSource(r, id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(doc.Sources().back().id, 2);
    r.name = "changed";
    r.id = 3;
    doc.SetModifiedFlag(false);
    // Replacing a record leaves the modified flag alone, unlike adding or deleting one, so a
    // caller that wants the change recorded must set the flag itself.
    EXPECT_TRUE(doc.ReplaceSource(3, r));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.ReplaceSource(9, r));
    SourceRecord got;
    ASSERT_TRUE(doc.GetSource(3, got));
    EXPECT_EQ(got.name, "changed");
    EXPECT_FALSE(doc.GetSource(9, got));
    // Ids are handed out again by position, without sorting. The list stands as 0, 1, 3, 2, so the
    // record that was 3 becomes 2 and keeps its place.
    doc.RenumberSources();
    for (size_t i = 0; i < doc.Sources().size(); ++i) EXPECT_EQ(doc.Sources()[i].id, int(i));
    EXPECT_EQ(doc.Sources()[2].name, "changed");
}
