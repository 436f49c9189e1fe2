/*
 * Checks the attribute dictionary from both ends: ids go in through LookupAttribute and names
 * through AttributeIdFromName, and the answers must agree with fixed tables and with each other.
 * Ids come in blocks of 128 per object class, and smaller legacy ids resolve to rows in those
 * blocks. Further tests cover the word lists for units, wave controls and sample rates, the
 * audio-relevant ids and the status texts. The last test ties the named constants to the rows, so
 * adding or removing a row means changing the totals here too.
 */
#include "AttributeDictionary.h"
#include "AttributeIds.h"

#include "QsaVaneNone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace {

// `id` is what the caller asks for and `rowId` is the id stored in the row that answers. They
// differ for legacy ids: asking for 4 yields the row of 132.
struct RowCase {
    int id;
    int rowId;
    const char* name;
    int type;
    int objectClass;
};

TEST(AttributeDictionary, LookupTable) {
    const RowCase cases[] = {
        {132, 132, "Units", kValueInt, kClassEngine},
        {4, 132, "Units", kValueInt, kClassEngine}, // legacy id
        {128, 128, "BASE", kValueNone, kClassEngine},
        {180, 180, "CtrlResetWaveCache", kValueControl, kClassEngine},
        {256, 256, "BASE", kValueNone, kClassListener},
        {262, 262, "ListenerLocationRad", kValuePose, kClassListener},
        {287, 287, "ListenerReverbOutputWetDry", kValueFloat, kClassListener},
        {406, 406, "SrcAmplitude", kValueFloat, kClassSource},
        {423, 423, "RadiationProfile", kValueArray, kClassSource},
        {437, 437, "ExtraDelaySeconds", kValueFloat, kClassSource},
        {514, 514, "WallLocationRad", kValuePose, kClassWall},
        {524, 524, "WallFilterEnable", kValueInt, kClassWall},
        {640, 640, "BASE", kValueNone, kClassPath},
        {650, 650, "PathReverbOutputWetDry", kValueFloat, kClassPath},
        // legacy ranges map in order
        {20, 260, "ListenerLocation", kValueVector, kClassListener},
        {25, 265, "Amplitude", kValueFloat, kClassListener},
        {53, 164, "ZeroTimeDelayDistance", kValueFloat, kClassEngine},
        {67, 387, "SrcLocation", kValueVector, kClassSource},
        {69, 389, "SrcLocationRad", kValuePose, kClassSource},
        {90, 410, "WavefileName", kValueText, kClassSource},
        {91, 412, "ControlWavefile", kValueInt, kClassSource},
        {108, 427, "SrcGroundReflectionGain", kValueFloat, kClassSource},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.id);
        const AttributeRow* row = LookupAttribute(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, c.rowId);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->valueType, c.type);
        EXPECT_EQ(row->objectClass, c.objectClass);
        // The accessors get the requested id, not the row's, so they must resolve legacy ids
        // themselves: AttributeName(4) has to give "Units".
        EXPECT_STREQ(AttributeName(c.id), c.name);
        EXPECT_EQ(AttributeValueType(c.id), c.type);
        EXPECT_EQ(AttributeObjectClass(c.id), c.objectClass);
    }
}

TEST(AttributeDictionary, InvalidIds) {
    // Many of these sit right at the edge of a block: 181 follows the last engine row, 180, and
    // 255 comes just before the listener base, 256.
    const int ids[] = {0,   2,   15,  17,  19,  54,  59,  64,  109, 127,  181,     255,      288,
                       300, 383, 438, 511, 525, 639, 651, 768, -1,  -128, 1 << 30, INT32_MIN};
    for (int id : ids) {
        SCOPED_TRACE(id);
        const AttributeRow* row = LookupAttribute(id);
        // An unknown id still yields a row, one whose id is -1. Callers therefore test the row's
        // id rather than the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, -1);
        EXPECT_STREQ(row->name, "invalid attribute");
        EXPECT_EQ(row->valueType, kValueNone);
        EXPECT_EQ(row->objectClass, kClassInvalid);
    }
}

TEST(AttributeDictionary, EveryRowLooksItselfUpAndNamesItself) {
    int rows = 0;
    for (int id = 128; id <= 650; ++id) {
        const AttributeRow* row = LookupAttribute(id);
        if (row->id == -1) continue;
        ++rows;
        EXPECT_EQ(row->id, id);
        // The class value is the block number, so 406 / 128 = 3 must equal the class stored for
        // source rows.
        EXPECT_EQ(row->objectClass, id / 128);
        if (id % 128 == 0) {
            // Several rows share the name "BASE" (128, 256 and 640 among them), so it could not
            // lead back to a single id.
            EXPECT_EQ(AttributeIdFromName(row->name), -1) << "base rows are not keywords";
            EXPECT_EQ(row->valueType, kValueNone);
        } else {
            EXPECT_EQ(AttributeIdFromName(row->name), id) << row->name;
            EXPECT_NE(row->valueType, kValueNone) << row->name;
        }
    }
    // One term per class block, base row included: engine ids 128 to 180 make 53. The sum is 163,
    // the total the constants are held to below.
    EXPECT_EQ(rows, 53 + 32 + 54 + 13 + 11);
}

// Keywords match exactly, including case and trailing blanks. Text starting with a digit is read
// as a number with C prefixes, ignoring what follows it: "0x84" is 8 * 16 + 4 = 132 and "0204" is
// 2 * 64 + 4 = 132. Negative and overflowing numbers give -1.
TEST(AttributeDictionary, NameTranslation) {
    const struct {
        const char* text;
        int id;
    } cases[] = {
        {"Units", 132},   {"units", -1},       {"0x84", 132},       {"412abc", 412},
        {"BASE", -1},     {"MLDATv", 134},     {"MLSEQv", 134},     {"ListenerNum", 2},
        {"Location", 67}, {"LocationRad", 69}, {"LocationDeg", 68}, {"0204", 132},
        {"", -1},         {"-5", -1},          {"99999999999", -1}, {"SrcAmplitude", 406},
        {"Status", 134},  {"Status ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(AttributeIdFromName(c.text), c.id) << c.text;
    EXPECT_EQ(AttributeIdFromName(nullptr), -1);
    // names map to ids whose rows are what they say
    EXPECT_STREQ(AttributeName(AttributeIdFromName("LocationRad")), "SrcLocationRad");
    // A result other than -1 does not promise a row: this keyword gives 2, which the dictionary
    // does not hold.
    EXPECT_EQ(LookupAttribute(AttributeIdFromName("ListenerNum"))->id, -1);
}

TEST(AttributeDictionary, UnitsAndWaveControls) {
    const char* units[] = {"Inches", "Feet", "MilliMeters", "CentiMeters", "Meters"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(UnitsFromName(units[i]), i);
    EXPECT_EQ(UnitsFromName("meters"), -1);
    EXPECT_EQ(UnitsFromName("3"), 3);
    // Each pair holds two spellings of one control, and its position is the expected code, so the
    // order matters.
    const char* words[][2] = {{"PLAY", "Play"},   {"LOOP", "Loop"},   {"STOP", "Stop"},
                              {"STRT", "Start"},  {"RWND", "Rewind"}, {"NOLP", "NoLoop"},
                              {"STAT", "Status"}, {"FRMS", "Frames"}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(WaveControlFromName(words[i][0]), i);
        EXPECT_EQ(WaveControlFromName(words[i][1]), i);
    }
    EXPECT_EQ(WaveControlFromName("loop"), -1);
    EXPECT_EQ(WaveControlFromName("Meters"), -1);
}

// Codes do not follow index order (index 1 gives 16, index 2 gives 13), so they cannot be computed
// from the index.
TEST(AttributeDictionary, SampleRates) {
    const int codes[] = {12, 16, 13, 14, 15};
    const char* names[] = {"Auto", "44.1", "48.0", "88.2", "96.0"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SampleRateCode(i), codes[i]);
        EXPECT_STREQ(SampleRateName(i), names[i]);
    }
    for (int i : {-1, 5, 100}) {
        EXPECT_EQ(SampleRateCode(i), 0);
        EXPECT_EQ(SampleRateName(i), nullptr);
    }
}

TEST(AttributeDictionary, AudioRelevantIds) {
    // Starting at 0 brings in the legacy ids, which are not translated here: 67 resolves to 387 in
    // a lookup, yet only 387 counts as relevant.
    for (int id = 0; id < 700; ++id) {
        const bool expected = (id >= 260 && id <= 264) || (id >= 387 && id <= 391) || id == 410 ||
                              id == 412 || id == 422;
        EXPECT_EQ(IsAudioRelevant(id), expected) << id;
    }
}

// A connection that knows a text for one status only.
class OneTextServer : public QsaVaneNone {
public:
    // Null means no text for the code, which makes GetStatusText fall back to the engine's own
    // texts.
    const char* ErrorText(int code) override {
        return code == -7 ? "The server has a long text for this status code, longer than 32."
                          : nullptr;
    }
};

TEST(AttributeDictionary, StatusTexts) {
    char buffer[256];
    OneTextServer server;
    // The fill makes a write by a refused call visible.
    std::memset(buffer, 'x', sizeof buffer);
    // Refused in turn: a positive status, a buffer under 32 bytes, a null buffer. Status 0 and
    // size 32 are accepted further down.
    EXPECT_FALSE(GetStatusText(&server, 3, buffer, 256));
    EXPECT_FALSE(GetStatusText(&server, -91, buffer, 31));
    EXPECT_FALSE(GetStatusText(&server, -91, nullptr, 256));
    EXPECT_EQ(buffer[0], 'x') << "nothing written when refused";

    const struct {
        int status;
        const char* text;
    } cases[] = {
        {-94, "Init failed because Listener creation failure."},
        {-93, "Init failed because Source creation failure."},
        {-92, "Init failed because not enough sources returned."},
        {-91, "Init failed because no listeners requested."},
        {-90, "Default status returned.  Report to Velkor."},
        {-50, "The head ID parameter may not be changed."},
        {-77, "The initialization error code (-77) is not recognized."},
        {0, "The initialization error code (0) is not recognized."},
        {-7, "The server has a long text for this status code, longer than 32."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(GetStatusText(&server, c.status, buffer, 256));
        EXPECT_STREQ(buffer, c.text);
    }
    // cut to size - 1 characters, from either source
    ASSERT_TRUE(GetStatusText(&server, -91, buffer, 32));
    // 31 characters plus the terminator fill the 32 bytes exactly.
    EXPECT_EQ(std::string(buffer), std::string("Init failed because no listeners requested.", 31));
    ASSERT_TRUE(GetStatusText(&server, -7, buffer, 32));
    EXPECT_EQ(std::strlen(buffer), 31u);
    // without a connection the engine's texts answer
    ASSERT_TRUE(GetStatusText(nullptr, -7, buffer, 256));
    EXPECT_STREQ(buffer, "The initialization error code (-7) is not recognized.");
}

TEST(AttributeDictionary, NullTransportGivesItsOwnTexts) {
    // The connection is asked first: a code it knows gives its text.
    QsaVaneNone server;
    char buffer[256];
    ASSERT_TRUE(GetStatusText(&server, -1, buffer, 256));
    // A null from ErrorText(-1) would fail this comparison, so it also requires that the
    // connection knows the code.
    EXPECT_STREQ(buffer, server.ErrorText(-1));
}

// The named ids and the dictionary hold the same rows: every constant names its row (the base
// rows are "BASE"), and every row of the dictionary has a constant.
TEST(AttributeIds, MatchTheDictionaryRowByRow) {
    struct Named {
        int id;
        const char* name;
    };
    // The list macro expands once per constant, pairing its value with its spelling, so a new
    // constant joins the check by itself.
    static constexpr Named kNamed[] = {
#define VK_ATTRIBUTE_ROW(name, id) {vkattr::name, #name},
        VK_ATTRIBUTE_IDS(VK_ATTRIBUTE_ROW)
#undef VK_ATTRIBUTE_ROW
    };
    std::set<int> named;
    for (const Named& n : kNamed) {
        SCOPED_TRACE(n.name);
        EXPECT_TRUE(named.insert(n.id).second) << "id twice: " << n.id;
        const AttributeRow* row = LookupAttribute(n.id);
        // Also rejects a constant holding a legacy id, since the row found would carry a different
        // id.
        ASSERT_EQ(row->id, n.id);
        const std::string name = n.name;
        // Both conditions are needed for "BASE"; a name ending in "Base" elsewhere in a block must
        // match its row as spelled. The conditional yields a std::string, so text is compared, not
        // pointers.
        EXPECT_EQ(row->name, name.ends_with("Base") && n.id % 128 == 0 ? "BASE" : name);
    }
    int rows = 0;
    // Runs past the last path row, 650, so that a row added beyond it is noticed.
    for (int id = 128; id < 1024; ++id)
        if (LookupAttribute(id)->id == id) {
            ++rows;
            EXPECT_TRUE(named.count(id)) << "no constant for " << id << " " << AttributeName(id);
        }
    EXPECT_EQ(rows, 163);
    EXPECT_EQ(named.size(), 163u);
}

} // namespace
