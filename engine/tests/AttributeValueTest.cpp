/*
 * Exercises the text form of an attribute record in both directions, along with its sort key, its
 * equality test and the dispatch on value types. Records are built with the setters or by
 * assigning fields, turned into a tab-separated line by Write, and read back by Parse or Read. The
 * expected lines rest on two helpers, one that captures a written record and one that pads a name
 * to its column. The tests share no fixture; the one global they touch is the C++ locale, which
 * the locale test puts back at its end.
 */
#include "AttributeValue.h"
#include "ValueVisit.h"

#include "AttributeDictionary.h"
#include "MessageMeter.h"

#include <gtest/gtest.h>

#include <cmath>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A failed write is reported by a non-fatal EXPECT, so the text gathered so far still goes back to
// the caller's comparison. An ASSERT could not be used here, since it returns without a value.
std::string Line(const AttributeValue& v) {
    std::ostringstream out;
    v.Write(out);
    EXPECT_TRUE(out) << "write failed";
    return out.str();
}

// Fills the name with spaces to 20 characters: "Units" gets 15. The test on the size comes before
// the subtraction because the sizes are unsigned; for a 22-character name, 20 - 22 would wrap to a
// huge count instead of giving none.
std::string Padded(const std::string& name) {
    return name + std::string(name.size() < 20 ? 20 - name.size() : 0, ' ');
}

TEST(AttributeValueWrite, LinesOfEachValueType) {
    AttributeValue amp(406, 2);
    amp.SetFloat(-6);
    // Spelled out without the padding helper: 12 letters and 8 spaces make the 20-character
    // column. The time has six decimals, the value four, and a tab also follows the last field.
    EXPECT_EQ(Line(amp), "SrcAmplitude        \t2\t0.000000\t-6.0000\t\n");

    AttributeValue pose(388, 0, 1.5);
    pose.SetPose(1, 2, 3, 10, 20, 30);
    EXPECT_EQ(Line(pose),
              Padded("SrcLocationDeg") +
                  "\t0\t1.500000\t1.0000\t2.0000\t3.0000\t10.0000\t20.0000\t30.0000\t\n");

    AttributeValue control(385, 3);
    // This name has 22 characters, so it overruns the column uncut and unpadded. A control has no
    // value, which leaves an empty field between the last two tabs.
    EXPECT_EQ(Line(control), "CtrlSrcResetToDefaults\t3\t0.000000\t\t\n") << "long name whole";

    AttributeValue units(132, 0, 12.5);
    // An integer value is assigned straight to its field and is written as a number, although the
    // parser also takes the word Meters for 4.
    units.intValue = 4;
    EXPECT_EQ(Line(units), Padded("Units") + "\t0\t12.500000\t4\t\n");

    AttributeValue text(410, 1);
    text.SetText("waves/a b.wav");
    EXPECT_EQ(Line(text), Padded("WavefileName") + "\t1\t0.000000\twaves/a b.wav\t\n");

    AttributeValue vector(396, 5);
    vector.SetVector(0.5f, -1.25f, 100);
    EXPECT_EQ(Line(vector), Padded("OrbitOrigin") + "\t5\t0.000000\t0.5000\t-1.2500\t100.0000\t\n");

    AttributeValue array(423, 0);
    const float values[] = {1, 2.5f, -3};
    array.SetArray(3, values);
    // An array puts its count in front of its values: 3, then the three floats. A reader needs
    // that count to know how many numbers to expect.
    EXPECT_EQ(Line(array),
              Padded("RadiationProfile") + "\t0\t0.000000\t3\t1.0000\t2.5000\t-3.0000\t\n");
    // A count of zero goes with a null pointer and drops the three values set before, so the line
    // ends after the count.
    array.SetArray(0, nullptr);
    EXPECT_EQ(Line(array), Padded("RadiationProfile") + "\t0\t0.000000\t0\t\n");

    AttributeValue invalid(300, 0);
    // An id without a name still yields a complete line, with placeholder words in the name and
    // value columns, and does not fail the stream.
    EXPECT_EQ(Line(invalid), Padded("invalid attribute") + "\t0\t0.000000\tinvalid\t\n");

    // a value that was never set is written as zeros, never read past the array
    AttributeValue unset(387, 1);
    EXPECT_EQ(Line(unset), Padded("SrcLocation") + "\t1\t0.000000\t0.0000\t0.0000\t0.0000\t\n");
}

// A locale with a comma for the decimal point and grouping of thousands.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 asks for groups of three digits, so a stream using this locale
    // prints 1234 as 1.234.
    std::string do_grouping() const override { return "\3"; }
};

// Writing and reading must give the same text whatever locale the program or the stream has, or
// files saved under one locale would not load under another. Both places are set to the comma
// locale here, and the stream's own locale must survive both calls.
TEST(AttributeValueWrite, AlwaysTheCLocale) {
    // The locale takes ownership of the facet by reference count, so the plain new needs no
    // matching delete.
    const std::locale comma(std::locale::classic(), new CommaPunct);
    // The global locale is process-wide, so the previous one is kept for the last line of the
    // test. The checks in between are EXPECTs; a fatal ASSERT would return early and leave the
    // comma locale to later tests.
    const std::locale saved = std::locale::global(comma);
    AttributeValue pose(389, 1234, 2.25);
    // The object 1234 and the coordinate 1000.5 are large enough to show grouping: under the comma
    // locale they would come out as 1.234 and 1.000,5.
    pose.SetPose(1000.5f, 2, 3, 0.25f, 0, 0);
    std::ostringstream out; // made under the comma locale
    out.imbue(comma);
    pose.Write(out);
    out << 1.5; // the caller's stream keeps its own locale
    EXPECT_EQ(out.str(), Padded("SrcLocationRad") + "\t1234\t2.250000\t1000.5000\t2.0000\t3.0000\t"
                                                    "0.2500\t0.0000\t0.0000\t\n1,5");

    std::istringstream in("SrcLocationRad\t1234\t2.250000\t1000.5000\t2\t3\t0.25\t0\t0\n");
    in.imbue(comma);
    AttributeValue back(-1, -1);
    back.Read(in, nullptr);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(back.object, 1234);
    // Exact comparison is fine because 2.25 has an exact binary form.
    EXPECT_EQ(back.time, 2.25);
    EXPECT_EQ(back.floats, (std::vector<float>{1000.5f, 2, 3, 0.25f, 0, 0}));
    // A locale built from a facet has no name of its own and reports "*", while the classic one
    // reports "C". Comparing names therefore shows whether the reader left its own locale on the
    // stream.
    EXPECT_EQ(in.getloc().name(), comma.name());
    std::locale::global(saved);
}

// One input line and the record expected from it. For a line that must fail, the loop below
// compares the result and the attribute; the remaining columns are then just filler.
struct ReadCase {
    const char* line;
    bool ok;
    int attribute;
    int object;
    double time;
    int intValue;
    std::vector<float> floats;
    const char* text;
};

// Spaces and tabs both separate fields, and the attribute may be a name, a decimal id or a hex id:
// 0x183 is 387. The old id 69 and the name LocationRad both arrive as 389 and may leave out
// angles, which become 0. Text after a single value is ignored, but after an array it is accepted
// just where it starts with //, a double quote or an exclamation mark; a plain word or # fails the
// line.
TEST(AttributeValueRead, TableOfLines) {
    // In the row with the byte 0x83 the literal is split in two because a hex escape takes in all
    // the hex digits that follow it; joined up, the digits 111 would become part of the escape.
    const ReadCase cases[] = {
        {"Units\t0\t0.000000\tMeters\t", true, 132, 0, 0, 4, {}, ""},
        {"Units 0 0 4", true, 132, 0, 0, 4, {}, ""},
        {"Units 0 0 Parsecs", true, 132, 0, 0, -1, {}, ""},
        {"Units 0 0 0x3", true, 132, 0, 0, 0, {}, ""}, // read as decimal 0, rest ignored
        {"ControlWavefile\t3\t0\tLoop\t", true, 412, 3, 0, 1, {}, ""},
        {"ControlWavefile 3 0 STOP", true, 412, 3, 0, 2, {}, ""},
        {"Mute 1 0 Loop", true, 407, 1, 0, -1, {}, ""}, // words mean -1 for other ints
        {"Mute 1 0 -1", true, 407, 1, 0, -1, {}, ""},
        {"Driver 0 0 2\r", true, 131, 0, 0, 2, {}, ""},
        {"SrcAmplitude\t2\t0.000000\t-6.0000\t\r\n", true, 406, 2, 0, 0, {-6}, ""},
        {"SrcAmplitude 2 0.5 -6 trailing words", true, 406, 2, 0.5, 0, {-6}, ""},
        {"SrcLocation 1 2.5 1 2 3", true, 387, 1, 2.5, 0, {1, 2, 3}, ""},
        {"0x183 1 0 1 2 3", true, 387, 1, 0, 0, {1, 2, 3}, ""},
        {"SrcLocationRad 0 0 1 2 3 4 5 6", true, 389, 0, 0, 0, {1, 2, 3, 4, 5, 6}, ""},
        {"69 0 0 1 2 3", true, 389, 0, 0, 0, {1, 2, 3, 0, 0, 0}, ""}, // short legacy pose
        {"69 0 0 1 2 3\r", true, 389, 0, 0, 0, {1, 2, 3, 0, 0, 0}, ""},
        {"69 0 0 1 2 3 4", true, 389, 0, 0, 0, {1, 2, 3, 4, 0, 0}, ""},
        {"LocationRad 0 0 1 2 3", true, 389, 0, 0, 0, {1, 2, 3, 0, 0, 0}, ""},
        {"WavefileName 1 0   my wave.wav  \t \r", true, 410, 1, 0, 0, {}, "my wave.wav"},
        {"WavefileName 1 0", true, 410, 1, 0, 0, {}, ""},
        {"WavefileName 1 0 \t\r\n", true, 410, 1, 0, 0, {}, ""},
        {"RadiationProfile 0 0 2 1 2 // two points", true, 423, 0, 0, 0, {1, 2}, ""},
        {"RadiationProfile 0 0 2 1 2 \"quoted", true, 423, 0, 0, 0, {1, 2}, ""},
        {"RadiationProfile 0 0 2 1 2 !bang", true, 423, 0, 0, 0, {1, 2}, ""},
        {"RadiationProfile 0 0 2 1 2\r", true, 423, 0, 0, 0, {1, 2}, ""},
        {"RadiationProfile 0 0 0", true, 423, 0, 0, 0, {}, ""},
        {"CtrlSrcResetToDefaults\t3\t0.000000\t\t", true, 385, 3, 0, 0, {}, ""},
        {"MLDATv 2 2009 Format", true, 134, 2, 2009, -1, {}, ""},
        {"MLDATv2 2009 MixLane Data Format ", false, -1, 0, 0, 0, {}, ""},
        {"60 0 0 1", true, -1, 0, 0, 0, {}, ""}, // unmapped legacy id
        {"SrcAmplitude 2 0", false, 406, 2, 0, 0, {}, ""},
        {"SrcAmplitude 2 0 x", false, 406, 2, 0, 0, {}, ""},
        {"SrcAmplitude 2", false, 406, 0, 0, 0, {}, ""},
        {"SrcAmplitude two 0 1", false, 406, 0, 0, 0, {}, ""},
        {"SrcLocation 1 0 1 2", false, 387, 1, 0, 0, {}, ""},
        {"SrcLocationRad 0 0 1 2 3", false, 389, 0, 0, 0, {}, ""}, // only legacy poses may be short
        {"Units 0 0", false, 132, 0, 0, 0, {}, ""},
        {"Units 0 0 99999999999", false, 132, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 2 1 2 word", false, 423, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 2 1 2 #hash", false, 423, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 3 1 2", false, 423, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 -2 1 2", false, 423, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 2000000000 1", false, 423, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 x", false, 423, 0, 0, 0, {}, ""},
        // found by fuzzing: a word that begins with a number is that id, valid or not, and an
        // id without a value type reads nothing more
        {"1111\x83"
         "111 0 0.5 3 1 2 3",
         true,
         1111,
         0,
         0.5,
         0,
         {},
         ""},
        // numbers that are not finite fail the line
        {"SrcAmplitude 2 0 inf", false, 406, 0, 0, 0, {}, ""},
        {"SrcAmplitude 2 0 nan", false, 406, 0, 0, 0, {}, ""},
        {"SrcAmplitude 2 0 1e39", false, 406, 0, 0, 0, {}, ""},
        {"SrcAmplitude 2 1e999 1", false, 406, 0, 0, 0, {}, ""},
        {"SrcLocation 1 0 1 -inf 3", false, 387, 0, 0, 0, {}, ""},
        {"SrcLocationRad 0 0 1 2 3 4 5 1e40", false, 389, 0, 0, 0, {}, ""},
        {"RadiationProfile 0 0 2 1 nan", false, 423, 0, 0, 0, {}, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting from -1 shows whether an id was stored at all: an unknown word leaves -1, as
        // does the old id 60, though that line counts as read.
        AttributeValue v(-1, -1);
        EXPECT_EQ(v.Parse(c.line, nullptr), c.ok);
        // The id is compared for failed lines too, since it is stored before the later fields are
        // read. "SrcAmplitude two 0 1" fails at the object, yet the attribute is already 406.
        EXPECT_EQ(v.attribute, c.attribute);
        // After a failure the object, time and values are not part of what this table fixes, so
        // they are left unchecked.
        if (!c.ok) continue;
        EXPECT_EQ(v.object, c.object);
        EXPECT_EQ(v.time, c.time);
        EXPECT_EQ(v.intValue, c.intValue);
        EXPECT_EQ(v.floats, c.floats);
        EXPECT_EQ(v.text, c.text);
    }
}

// New array values may replace the old ones after the whole line has been accepted, not while it
// is being read. The first line announces 3 numbers and brings 2; the second has its 2 numbers but
// a stray word behind them. Both must leave 7 and 8 in place.
TEST(AttributeValueRead, FailedArrayKeepsTheOldValues) {
    AttributeValue v(423, 0);
    const float old[] = {7, 8};
    v.SetArray(2, old);
    EXPECT_FALSE(v.Parse("RadiationProfile 0 0 3 1 2", nullptr));
    EXPECT_EQ(v.floats, (std::vector<float>{7, 8}));
    EXPECT_FALSE(v.Parse("RadiationProfile 0 0 2 1 2 junk", nullptr));
    EXPECT_EQ(v.floats, (std::vector<float>{7, 8}));
}

// Such lines count as success, so a caller cannot tell from the result that nothing was read. The
// record simply keeps what it held, and the meter gets no message.
TEST(AttributeValueRead, CommentsAndBlankLinesChangeNothing) {
    for (const char* line : {"# a comment", "! bang", "//-------- Listener 0 --------", "//x 1 2",
                             "", "   \t\r\n", "#"}) {
        SCOPED_TRACE(line);
        // Id, object, time and value all start out non-zero, so a parser that reset the record to
        // defaults would be noticed.
        AttributeValue v(406, 5, 2.0);
        v.SetFloat(3);
        MessageMeter sink;
        EXPECT_TRUE(v.Parse(line, &sink));
        EXPECT_EQ(v.attribute, 406);
        EXPECT_EQ(v.object, 5);
        EXPECT_EQ(v.time, 2.0);
        EXPECT_EQ(v.floats, std::vector<float>{3});
        EXPECT_TRUE(sink.texts.empty());
    }
}

// The word is looked up before the record is touched, so the old id 406 stays. The message quotes
// the word as it stood, and a null meter is accepted: the call then fails silently.
TEST(AttributeValueRead, UnknownWordFailsWithAMessage) {
    MessageMeter sink;
    AttributeValue v(406, 5);
    EXPECT_FALSE(v.Parse("Loudness 0 0 1", &sink));
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], "Invalid attribute: \"Loudness\".");
    EXPECT_EQ(v.attribute, 406);
    EXPECT_FALSE(v.Parse("units 0 0 1", nullptr)) << "names are case-sensitive";
}

// Shows where a read leaves the stream. After a number the rest of the line is still there and the
// caller must skip it; after a text the line end has been consumed, since the text runs up to it.
TEST(AttributeValueRead, StreamOfLinesWithCrLf) {
    std::istringstream in("SrcAmplitude\t2\t0.000000\t-6.0000\t\r\n\r\n"
                          "WavefileName\t2\t1.000000\ta.wav\t\r\n"
                          "# note\r\n");
    AttributeValue v(-1, -1);
    v.Read(in, nullptr);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(v.attribute, 406);
    // Drops the trailing tab and line end of the first record. The blank line after it needs no
    // such step: the next read passes over it and reaches the WavefileName record in one call.
    in.ignore(1 << 20, '\n');
    v.Read(in, nullptr);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(v.attribute, 410);
    EXPECT_EQ(v.text, "a.wav");
    v.Read(in, nullptr); // the text read took its line end: the comment follows
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(v.attribute, 410);
    // A comment leaves the record alone, so 410 remains from the read before; skipping to the
    // newline then puts the stream at its end.
    in.ignore(1 << 20, '\n');
    v.Read(in, nullptr); // at the end: nothing read, nothing changed
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(v.attribute, 410);
}

// Covers a record of each value type that carries data, plus a control. Comparing fields finds
// values lost on the way, and writing the copy again finds differences in format.
TEST(AttributeValue, WrittenLinesReadBack) {
    std::vector<AttributeValue> records;
    records.emplace_back(406, 2, 0.0);
    records.back().SetFloat(-6);
    records.emplace_back(388, 0, 1.5);
    records.back().SetPose(1, 2, 3, 10, 20, 30);
    records.emplace_back(385, 3, 0.0);
    records.emplace_back(132, 0, 4.125);
    records.back().intValue = 4;
    records.emplace_back(410, 1, 0.0);
    records.back().SetText("a file name.wav");
    records.emplace_back(423, 7, 99.0);
    const float values[] = {0.5f, -0.25f, 1000};
    records.back().SetArray(3, values);
    records.emplace_back(396, 1, 0.0);
    records.back().SetVector(1, 2, 3);
    for (const AttributeValue& r : records) {
        const std::string line = Line(r);
        SCOPED_TRACE(line);
        AttributeValue back(-1, -1);
        ASSERT_TRUE(back.Parse(line.c_str(), nullptr));
        EXPECT_EQ(back.attribute, r.attribute);
        EXPECT_EQ(back.object, r.object);
        // Times are written with six decimals here, and those used, such as 4.125, fit into that
        // without rounding.
        EXPECT_EQ(back.time, r.time);
        EXPECT_EQ(back.floats, r.floats);
        EXPECT_EQ(back.text, r.text);
        // For an array this is 0 on both sides: the count on the line is not stored in the integer
        // field by reading.
        EXPECT_EQ(back.intValue, r.intValue);
        EXPECT_EQ(Line(back), line);
    }
}

// Four decimals where they read back exactly, more where a value needs them: a value written
// and read again is the same float, so a saved scene loads back unchanged.
TEST(AttributeValue, FloatsReadBackExactly) {
    // A null text leaves the written form open and checks the round trip alone, as for 3.4e38,
    // close to the largest float. The pair 19.685 and 19.68504 shows the rule: four decimals are
    // enough for the first, while the second needs a fifth to come back as the same float.
    struct {
        float value;
        const char* text;
    } cases[] = {
        {-6, "-6.0000"},      {19.685f, "19.6850"},      {19.68504f, "19.68504"},
        {0.1f, "0.1000"},     {39.370079f, "39.37008"},  {-2.6179938f, "-2.6179938"},
        {1e-7f, "0.0000001"}, {1.234e-12f, "1.234e-12"}, {-0.0f, "-0.0000"},
        {3.4e38f, nullptr},
    };
    for (const auto& c : cases) {
        AttributeValue r(406, 0);
        r.SetFloat(c.value);
        const std::string line = Line(r);
        // The tabs around the text make the whole field match; without them "0.1000" would also be
        // found inside "0.10001".
        if (c.text)
            EXPECT_NE(line.find(std::string("\t") + c.text + "\t"), std::string::npos) << line;
        AttributeValue back(-1, -1);
        ASSERT_TRUE(back.Parse(line.c_str(), nullptr)) << line;
        ASSERT_EQ(back.floats.size(), 1u);
        EXPECT_EQ(back.floats[0], c.value) << line;
        // Negative and positive zero compare equal, so a lost sign would pass the check above.
        EXPECT_EQ(std::signbit(back.floats[0]), std::signbit(c.value)) << line;
    }
}

// For the ids with an object part the key is id + 54 * object + 53, so 406 on object 2 gives 406 +
// 108 + 53 = 567. Id 52 is its own key whatever the object. Id 396 counts as 0, giving 161, which
// puts it ahead of 385 on the same object with 546.
TEST(AttributeValue, OrderKeys) {
    EXPECT_EQ(AttributeValue(52, 3).orderKey, 52);
    EXPECT_EQ(AttributeValue(406, 0).orderKey, 406 + 53);
    EXPECT_EQ(AttributeValue(406, 2).orderKey, 406 + 108 + 53);
    EXPECT_EQ(AttributeValue(396, 2).orderKey, 108 + 53); // an orbit origin sorts first
    EXPECT_LT(AttributeValue(396, 2).orderKey, AttributeValue(385, 2).orderKey);

    AttributeValue v(406, 2);
    v.object = 4;
    // Assigning the object does not refresh the key; setting the attribute does, using the object
    // as it is now: 407 + 4 * 54 + 53 = 676.
    v.SetAttribute(407);
    EXPECT_EQ(v.orderKey, 407 + 216 + 53);
    // reading stores id and object directly; copying recomputes the key
    AttributeValue read(406, 0);
    ASSERT_TRUE(read.Parse("Mute 3 0 1", nullptr));
    // The key is still 459, that of id 406 on object 0, although the record now holds Mute for
    // object 3. Code that sorts records just parsed has to copy them or set the attribute first.
    EXPECT_EQ(read.orderKey, 406 + 53);
    AttributeValue copy(read);
    EXPECT_EQ(copy.orderKey, 407 + 162 + 53);
    AttributeValue assigned(1, 1);
    assigned = read;
    EXPECT_EQ(assigned.orderKey, copy.orderKey);
    // The sum wraps in unsigned arithmetic, as signed overflow would be undefined. 54 * INT32_MAX
    // is 54 short of a multiple of 2^32, so the key is 553 - 54 = 499.
    EXPECT_EQ(AttributeValue(500, INT32_MAX).orderKey,
              int32_t(uint32_t(500 + 53) + uint32_t(54) * uint32_t(INT32_MAX)));
}

// Two records are the same if id, object and the field belonging to their value type agree. Time
// and fields of other types do not count.
TEST(AttributeValue, SameValue) {
    AttributeValue a(406, 2, 0.0), b(406, 2, 5.0), c(406, 3, 0.0);
    a.SetFloat(-6);
    b.SetFloat(-6);
    c.SetFloat(-6);
    EXPECT_TRUE(a.SameValue(b)) << "time does not count";
    EXPECT_FALSE(a.SameValue(c));
    b.SetFloat(-5);
    EXPECT_FALSE(a.SameValue(b));

    AttributeValue t1(410, 0), t2(410, 0);
    t1.SetText("a");
    t2.SetText("a");
    EXPECT_TRUE(t1.SameValue(t2));
    t2.SetText("b");
    EXPECT_FALSE(t1.SameValue(t2));
    t1.intValue = 9; // not the field of a text
    t2.SetText("a");
    EXPECT_TRUE(t1.SameValue(t2));

    AttributeValue c1(385, 1), c2(385, 1);
    c1.SetFloat(1);
    EXPECT_TRUE(c1.SameValue(c2)) << "controls compare by id and object";

    AttributeValue i1(407, 1), i2(407, 1);
    i1.intValue = 1;
    EXPECT_FALSE(i1.SameValue(i2));

    const float x[] = {1, 2, 3}, y[] = {1, 2, 4};
    AttributeValue r1(423, 0), r2(423, 0);
    r1.SetArray(3, x);
    r2.SetArray(3, y);
    // For arrays the integer field acts as the count to compare, and it is set by hand here. With
    // 2 the arrays {1, 2, 3} and {1, 2, 4} agree; with 3 they differ.
    r1.intValue = r2.intValue = 2;
    EXPECT_TRUE(r1.SameValue(r2)) << "only the counted leading values";
    r1.intValue = r2.intValue = 3;
    EXPECT_FALSE(r1.SameValue(r2));
    r1.intValue = r2.intValue = 0;
    EXPECT_TRUE(r1.SameValue(r2));
    // A negative count compares no values, just like 0, but the counts themselves must still
    // match, as the next check shows with 3 against -5.
    r1.intValue = r2.intValue = -5;
    EXPECT_TRUE(r1.SameValue(r2));
    r1.intValue = 3;
    EXPECT_FALSE(r1.SameValue(r2));
    // a count beyond the values held never reads past them
    r1.SetArray(2, x);
    r2.SetArray(2, x);
    // Both arrays hold two floats, so the comparison has to stop there and not at 1000. Once one
    // of them holds three, the differing lengths make them unequal even though the shared values
    // agree.
    r1.intValue = r2.intValue = 1000;
    EXPECT_TRUE(r1.SameValue(r2));
    r2.SetArray(3, x);
    EXPECT_FALSE(r1.SameValue(r2));
}

// The setters do not look at the value type: this array record also takes a float and a text. A
// negative count gives an empty array, a count without data gives that many zeros, and a null text
// becomes an empty one.
TEST(AttributeValue, Setters) {
    AttributeValue v(423, 0);
    v.SetArray(-3, nullptr);
    EXPECT_TRUE(v.floats.empty());
    v.SetArray(2, nullptr);
    EXPECT_EQ(v.floats, (std::vector<float>{0, 0}));
    v.SetFloat(1);
    EXPECT_EQ(v.floats.size(), 1u);
    v.SetText(nullptr);
    EXPECT_EQ(v.text, "");
}

// Write must neither clear an error that was there before nor put out part of a line.
TEST(AttributeValue, WriteOfAFailedStreamStaysFailed) {
    std::ostringstream out;
    out.setstate(std::ios::failbit);
    AttributeValue(406, 0).Write(out);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
}

// Each value type reaches the visitor as its own kind; the float types carry their counts.
TEST(ValueVisit, EveryTypeReachesItsKind) {
    // One lambda per tag type; overload resolution on the tag picks the branch. The templated one
    // serves the three float types and gets their count as N, so a pose yields "floats6". The
    // branches share one return type, which lets a single visit return any of them.
    const Overloaded name{
        [](NoValue) { return std::string("none"); },
        [](TextValue) { return std::string("text"); },
        []<int N>(FloatValues<N>) { return "floats" + std::to_string(N); },
        [](IntValue) { return std::string("int"); },
        [](ControlValue) { return std::string("control"); },
        [](ArrayValue) { return std::string("array"); },
    };
    // The last two rows are numbers outside the known types, above and below, and must land in the
    // branch for no value.
    const struct {
        int type;
        const char* kind;
    } cases[] = {
        {kValueNone, "none"},
        {kValueText, "text"},
        {kValueVector, "floats3"},
        {kValuePose, "floats6"},
        {kValueFloat, "floats1"},
        {kValueInt, "int"},
        {kValueControl, "control"},
        {kValueArray, "array"},
        {8, "none"},
        {-1, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(VisitValueType(c.type, name), c.kind) << c.type;
}

} // namespace
