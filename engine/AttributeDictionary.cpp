/*
 * Answers questions about attribute ids and keywords from constant tables. An id is first brought
 * to its present form if it is a legacy one, then its row is found by arithmetic on 128-wide
 * blocks, with a shared invalid row standing in for ids that have none. Keywords go the other way,
 * through maps built on first use that turn a text into a number or -1. A keyword may yield a
 * legacy id, so the result is meant to be passed on to LookupAttribute. The tables never change
 * after they are built, so lookups need no locking.
 */
#include "AttributeDictionary.h"

#include "QsaVaneUni.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// One-letter aliases that keep each table row on one line. P is the pose type here, which is why
// the path class below is H.
constexpr int32_t N = kValueNone, T = kValueText, V = kValueVector, P = kValuePose, F = kValueFloat,
                  I = kValueInt, C = kValueControl, A = kValueArray;
constexpr int32_t E = kClassEngine, L = kClassListener, S = kClassSource, W = kClassWall,
                  H = kClassPath;

// Every row, block after block; each block starts with its base row and runs without gaps.
constexpr AttributeRow kRows[] = {
    {128, "BASE", N, E},
    {129, "NumListeners", I, E},
    {130, "NumSources", I, E},
    {131, "Driver", I, E},
    {132, "Units", I, E},
    {133, "InitAHMID", I, E},
    {134, "Status", I, E},
    {135, "CtrlStop", C, E},
    {136, "CtrlStart", C, E},
    {137, "CtrlIsStarted", C, E},
    {138, "CtrlUpdateAudio", C, E},
    {139, "CtrlResetToDefaults", C, E},
    {140, "HoldAudio", I, E},
    {141, "TimerPeriod", I, E},
    {142, "CtrlTrackerInitialize", C, E},
    {143, "CtrlTrackerReset", C, E},
    {144, "NumTrackers", I, E},
    {145, "NumWalls", I, E},
    {146, "NumPaths", I, E},
    {147, "GlobalSpatialize", I, E},
    {148, "LocalizationMode", I, E},
    {149, "DopplerFactor", F, E},
    {150, "SpreadingRollOff", F, E},
    {151, "SpeedOfSound", F, E},
    {152, "AbsorptionDistance", F, E},
    {153, "AbsorptionCoefficient", F, E},
    {154, "AbsorptionFilterEnable", I, E},
    {155, "Temperature", F, E},
    {156, "Humidity", F, E},
    {157, "Pressure", F, E},
    {158, "OpenPreloadWavefile", T, E},
    {159, "ClosePreloadWavefile", T, E},
    {160, "HoldEngine", I, E},
    {161, "DopplerEnable", I, E},
    {162, "GroundReflectionEnable", I, E},
    {163, "GroundReflectionGain", F, E},
    {164, "ZeroTimeDelayDistance", F, E},
    {165, "CurrentSoundSrc", I, E},
    {166, "ManualSOSEnable", I, E},
    {167, "WallsInCubeMode", I, E},
    {168, "ReverbEnable", I, E},
    {169, "ReverbNumDelayLines", I, E},
    {170, "ReverbT60Low", F, E},
    {171, "ReverbT60High", F, E},
    {172, "ReverbTransFreq", F, E},
    {173, "ReverbInputLocMask", I, E},
    {174, "ReverbOutputLocMask", I, E},
    {175, "ReverbDelayMatrixAndLens", A, E},
    {176, "ReverbFBFilterTapsBQ", A, E},
    {177, "ReverbInputFilterTapsBQ", A, E},
    {178, "HeartBeatRate", I, E},
    {179, "CtrlTestAvane", C, E},
    {180, "CtrlResetWaveCache", C, E},

    {256, "BASE", N, L},
    {257, "CtrlHeadResetToDefaults", C, L},
    {258, "ListenerAHMID", I, L},
    {259, "TrackerSensor", I, L},
    {260, "ListenerLocation", V, L},
    {261, "ListenerLocationDeg", P, L},
    {262, "ListenerLocationRad", P, L},
    {263, "ListenerOrientationDeg", V, L},
    {264, "ListenerOrientationRad", V, L},
    {265, "Amplitude", F, L},
    {266, "ListenerAHMFile", T, L},
    {267, "HRTFFilterLength", I, L},
    {268, "AuralOffset", V, L},
    {269, "InterAuralDistance", F, L},
    {270, "HeadShadowScale", F, L},
    {271, "ITDScale", F, L},
    {272, "NearFieldDistScale", F, L},
    {273, "RenderingModel", I, L},
    {274, "DisplayType", I, L},
    {275, "HeadSize", A, L},
    {276, "EQFFile", T, L},
    {277, "InterauralLevel", F, L},
    {278, "ManualHRTFLengthEnable", I, L},
    {279, "AHMDescription", T, L},
    {280, "EQFDescription", T, L},
    {281, "EQFEnable", I, L},
    {282, "HeadPositionTracked", I, L},
    {283, "HeadOrientationTracked", I, L},
    {284, "UseFreqConvolution", I, L},
    {285, "ListenerReverbInputGains", A, L},
    {286, "ListenerReverbOutputGains", A, L},
    {287, "ListenerReverbOutputWetDry", F, L},

    {384, "BASE", N, S},
    {385, "CtrlSrcResetToDefaults", C, S},
    {386, "SourceName", T, S},
    {387, "SrcLocation", V, S},
    {388, "SrcLocationDeg", P, S},
    {389, "SrcLocationRad", P, S},
    {390, "OrientationDeg", V, S},
    {391, "OrientationRad", V, S},
    {392, "OrbitParamsDeg", V, S},
    {393, "OrbitParamsRad", V, S},
    {394, "OrbitSpeed", F, S},
    {395, "OrbitDirection", I, S},
    {396, "OrbitOrigin", V, S},
    {397, "OrbitOrientationRad", V, S},
    {398, "OrbitTiltDeg", F, S},
    {399, "OrbitTiltRad", F, S},
    {400, "OrbitTwistRad", F, S},
    {401, "OrbitTwistDeg", F, S},
    {402, "OrbitSkew", F, S},
    {403, "WiggleFrequency", F, S},
    {404, "WiggleFactor", F, S},
    {405, "Wiggle", I, S},
    {406, "SrcAmplitude", F, S},
    {407, "Mute", I, S},
    {408, "Spatialize", I, S},
    {409, "InputChannel", I, S},
    {410, "WavefileName", T, S},
    {411, "WavefileSignalDesc", T, S},
    {412, "ControlWavefile", I, S},
    {413, "SrcTrackerSensor", I, S},
    {414, "TimeDelay", I, S},
    {415, "FilteringPriority", I, S},
    {416, "SrcDopplerFactor", F, S},
    {417, "RadiationProfilePts", I, S},
    {418, "SrcSpreadingRollOff", F, S},
    {419, "ZerodBDist", F, S},
    {420, "PanGainLeft", F, S},
    {421, "PanGainRight", F, S},
    {422, "WavefilePosition", I, S},
    {423, "RadiationProfile", A, S},
    {424, "SrcLocalizationMode", I, S},
    {425, "SrcDopplerEnable", I, S},
    {426, "GroupName", T, S},
    {427, "SrcGroundReflectionGain", F, S},
    {428, "InterpolatorSelection", I, S},
    {429, "HeadLink", I, S},
    {430, "AbsorptionFactor", F, S},
    {431, "SourceAFMName", T, S},
    {432, "SrcPositionTracked", I, S},
    {433, "SrcOrientationTracked", I, S},
    {434, "SrcReverbInputGains", A, S},
    {435, "SrcReverbOutputGains", A, S},
    {436, "SrcReverbOutputWetDry", F, S},
    {437, "ExtraDelaySeconds", F, S},

    {512, "BASE", N, W},
    {513, "CtrlWallResetToDefaults", C, W},
    {514, "WallLocationRad", P, W},
    {515, "WallLocationDeg", P, W},
    {516, "WallAmplitude", F, W},
    {517, "WallMute", I, W},
    {518, "WallBkgMaterialID", I, W},
    {519, "WallBkgFilterType", I, W},
    {520, "WallBkgMaterialDesc", T, W},
    {521, "WallBkgFilterTypeDesc", T, W},
    {522, "WallBkgAbsorbFreqs", A, W},
    {523, "WallBkgAbsorbData", A, W},
    {524, "WallFilterEnable", I, W},

    {640, "BASE", N, H},
    {641, "CtrlPathResetToDefaults", C, H},
    {642, "PathListenerID", I, H},
    {643, "PathSourceID", I, H},
    {644, "PathFirstWallID", I, H},
    {645, "PathSecondWallID", I, H},
    {646, "PathAmplitude", F, H},
    {647, "PathMute", I, H},
    {648, "PathReverbInputGains", A, H},
    {649, "PathReverbOutputGains", A, H},
    {650, "PathReverbOutputWetDry", F, H},
};

// Shared by all failed lookups, so callers can read the result without a null test. Its value type
// is the same as that of the base rows; only the id -1 and the class tell it apart from them.
constexpr AttributeRow kInvalidRow = {-1, "invalid attribute", kValueNone, kClassInvalid};

// A block of rows: the ids first..last start at index `start` of kRows.
struct Block {
    int first;
    int last;
    int start;
};

// Index 0 is block 0 (legacy ids, handled separately); blocks 1 to 5 follow the table.
constexpr int kNumRows = int(sizeof kRows / sizeof kRows[0]);
// Each start is the previous start plus the previous block's row count: 128 to 180 is 53 rows, so
// 256 starts at 53; 32 more rows give 85, then 54 give 139 and 13 give 152. Block 0 is empty, its
// last being below its first.
constexpr Block kBlocks[6] = {
    {0, -1, 0}, {128, 180, 0}, {256, 287, 53}, {384, 437, 85}, {512, 524, 139}, {640, 650, 152},
};

// Evaluated by the compiler. It walks each id of blocks 1 to 5 and checks that the computed index
// holds that id, and that the block number equals the row's object class.
constexpr bool BlocksMatchTable() {
    for (int b = 1; b <= 5; ++b) {
        const Block& k = kBlocks[b];
        for (int id = k.first; id <= k.last; ++id) {
            const int i = k.start + id - k.first;
            if (i >= kNumRows || kRows[i].id != id || kRows[i].objectClass != b) return false;
        }
    }
    // Catches rows behind the last block, which the loop above cannot see: 152 + 650 - 640 + 1
    // must be the full 163 rows.
    return kBlocks[5].start + kBlocks[5].last - kBlocks[5].first + 1 == kNumRows;
}
// A row added to a block needs that block's last raised and the start of each later block moved up
// by one; until both are done the build stops here.
static_assert(BlocksMatchTable(), "each block must run without gaps from its base row");

// Legacy ids of older files: the ids first..last map in order onto present ids from `present`.
struct LegacyRange {
    int first;
    int last;
    int present;
};

// For example, {20, 25, 260} sends legacy 22 to 262. Ids in the gaps, such as 2, 15 or 109 to 127,
// have no present id.
constexpr LegacyRange kLegacy[] = {
    {1, 1, 131},   {3, 3, 130},   {4, 4, 132},   {5, 5, 134},    {6, 6, 136},   {7, 7, 137},
    {8, 8, 135},   {9, 9, 138},   {10, 10, 139}, {11, 11, 140},  {12, 12, 141}, {13, 13, 142},
    {14, 14, 143}, {16, 16, 144}, {18, 18, 259}, {20, 25, 260},  {26, 26, 147}, {27, 27, 148},
    {28, 28, 258}, {29, 37, 266}, {38, 53, 149}, {55, 55, 165},  {56, 58, 275}, {65, 90, 385},
    {91, 91, 412}, {92, 92, 158}, {93, 93, 159}, {94, 108, 413},
};

// The -1 for a legacy id without a counterpart can go straight into LookupPresent, which answers
// the invalid row for it.
int PresentIdOfLegacy(int legacy) {
    for (const LegacyRange& r : kLegacy)
        if (legacy >= r.first && legacy <= r.last) return r.present + (legacy - r.first);
    return -1;
}

// Finds the row without a search. For id 400 the block is 400 / 128 = 3, which starts at index 85
// with id 384, so the row is at 85 + 400 - 384 = 101.
const AttributeRow* LookupPresent(int id) {
    // Has to come before the division: a negative id would otherwise give block 0 or a negative
    // index into kBlocks.
    if (id < 128) return &kInvalidRow;
    const int block = id / 128;
    if (block > 5) return &kInvalidRow;
    const Block& k = kBlocks[block];
    // Blocks do not fill their 128 ids: 200 falls into block 1, which ends at 180. No lower check
    // is needed, since each block's first id is its number times 128.
    if (id > k.last) return &kInvalidRow;
    return &kRows[k.start + id - k.first];
}

struct Keyword {
    const char* text;
    int value;
};

// Entered into the name map before the rows; the first entry of a text stays.
constexpr Keyword kExtraNames[] = {
    {"MLDATv", 134},  {"MLSEQv", 134},     {"ListenerNum", 2},
    {"Location", 67}, {"LocationRad", 69}, {"LocationDeg", 68},
};

// The numbers follow the order of the list, and matching is case-sensitive, so "feet" is not
// found.
constexpr Keyword kUnits[] = {
    {"Inches", 0}, {"Feet", 1}, {"MilliMeters", 2}, {"CentiMeters", 3}, {"Meters", 4},
};

// Lookup compares exact characters, so each control is listed under two spellings with the same
// value, such as "RWND" and "Rewind" for 4.
constexpr Keyword kWaveControls[] = {
    {"PLAY", 0}, {"Play", 0},   {"LOOP", 1}, {"Loop", 1},   {"STOP", 2}, {"Stop", 2},
    {"STRT", 3}, {"Start", 3},  {"RWND", 4}, {"Rewind", 4}, {"NOLP", 5}, {"NoLoop", 5},
    {"STAT", 6}, {"Status", 6}, {"FRMS", 7}, {"Frames", 7},
};

using KeywordMap = std::map<std::string, int, std::less<>>;

// Copies the texts into the map. When a text occurs twice, the first entry wins, because emplace
// does not overwrite.
template <size_t n> KeywordMap MapOf(const Keyword (&words)[n]) {
    KeywordMap map;
    for (const Keyword& w : words) map.emplace(w.text, w.value);
    return map;
}

// The extra names must go in first to win over a row of the same name. Some of them carry legacy
// ids: "Location" gives 67, which LookupAttribute turns into 387, and AttributeValue::Read can
// still see that the line used an old keyword.
KeywordMap MakeNameMap() {
    KeywordMap map = MapOf(kExtraNames);
    for (const AttributeRow& row : kRows)
        if (row.id % 128 != 0)             // base rows are not keywords
            map.emplace(row.name, row.id); // emplace keeps an existing entry
    return map;
}

// Function-local statics: built once, on first use, safely against concurrent first users.
const KeywordMap& NameMap() {
    static const KeywordMap map = MakeNameMap();
    return map;
}
const KeywordMap& UnitsMap() {
    static const KeywordMap map = MapOf(kUnits);
    return map;
}
const KeywordMap& WaveControlMap() {
    static const KeywordMap map = MapOf(kWaveControls);
    return map;
}

// Shared by the three keyword functions. A null text and an unknown word both give -1, and so does
// a text starting with a minus sign, because only a leading digit selects the number path.
int Translate(const KeywordMap& map, const char* text) {
    if (!text) return -1;
    if (*text >= '0' && *text <= '9') {
        // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        // Base 0 accepts "259", "0x103" and "0403" as the same number. Reading stops at the first
        // character that does not fit, so "12abc" gives 12.
        const long value = std::strtol(text, nullptr, 0);
        // Both tests are needed: where long is wider than int, a value can fit the long without
        // ERANGE and still not fit the int.
        if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return -1;
        return int(value);
    }
    // The map's transparent comparison takes the string_view directly, so no temporary string is
    // built for the search.
    auto it = map.find(std::string_view(text));
    return it == map.end() ? -1 : it->second;
}

struct SampleRate {
    int code;
    const char* name;
};

// The index is the position in this list, and the code cannot be computed from it: index 1 has
// code 16, while 2 to 4 have 13 to 15.
constexpr SampleRate kSampleRates[] = {
    {12, "Auto"}, {16, "44.1"}, {13, "48.0"}, {14, "88.2"}, {15, "96.0"},
};

struct StatusText {
    int status;
    const char* text;
};

// A status that is not listed here, 0 included, gets kUnknownStatus.
constexpr StatusText kStatusTexts[] = {
    {-94, "Init failed because Listener creation failure."},
    {-93, "Init failed because Source creation failure."},
    {-92, "Init failed because not enough sources returned."},
    {-91, "Init failed because no listeners requested."},
    {-90, "Default status returned.  Report to Velkor."},
    {-50, "The head ID parameter may not be changed."},
};

// Used as a format with one int argument, so it must keep exactly one %d.
constexpr const char* kUnknownStatus = "The initialization error code (%d) is not recognized.";

} // namespace

// The row carries the present id, so this also converts ids: LookupAttribute(67)->id is 387. Id 0
// and legacy ids without a counterpart end at the invalid row.
const AttributeRow* LookupAttribute(int id) {
    if (id >= 0 && id < 128) return LookupPresent(PresentIdOfLegacy(id));
    return LookupPresent(id);
}

// The text is a constant of the tables, so it stays valid and must not be freed; an id without a
// row gives "invalid attribute".
const char* AttributeName(int id) {
    return LookupAttribute(id)->name;
}
int AttributeValueType(int id) {
    return LookupAttribute(id)->valueType;
}
int AttributeObjectClass(int id) {
    return LookupAttribute(id)->objectClass;
}

// Tests the id as given, with no legacy conversion: 387 answers true but its legacy form 67
// answers false, so callers pass present ids.
bool IsAudioRelevant(int id) {
    return (id >= 260 && id <= 264) || (id >= 387 && id <= 391) || id == 410 || id == 412 ||
           id == 422;
}

int AttributeIdFromName(const char* text) {
    return Translate(NameMap(), text);
}
// A number is passed through without a check against the list: "9" gives 9 although the units end
// at 4. WaveControlFromName does the same.
int UnitsFromName(const char* text) {
    return Translate(UnitsMap(), text);
}
int WaveControlFromName(const char* text) {
    return Translate(WaveControlMap(), text);
}

// The 5 here and in SampleRateName is the length of kSampleRates and must change with it. The 0
// for a bad index is not the code of any entry.
int SampleRateCode(int index) {
    return index >= 0 && index < 5 ? kSampleRates[index].code : 0;
}

const char* SampleRateName(int index) {
    return index >= 0 && index < 5 ? kSampleRates[index].name : nullptr;
}

bool GetStatusText(QsaVaneUni* server, int status, char* buffer, int size) {
    if (!buffer || size < 32 || status > 0) return false;
    if (server) {
        // Asked before the table, so the connection's wording replaces the engine's own for the
        // same status.
        if (const char* text = server->ErrorText(status)) {
            // Passed as an argument to "%s", so a percent sign in the text is not taken as a
            // format. Text that is too long is cut to size - 1 characters and still terminated.
            std::snprintf(buffer, size_t(size), "%s", text);
            return true;
        }
    }
    for (const StatusText& s : kStatusTexts) {
        if (s.status == status) {
            std::snprintf(buffer, size_t(size), "%s", s.text);
            return true;
        }
    }
    std::snprintf(buffer, size_t(size), kUnknownStatus, status);
    return true;
}
