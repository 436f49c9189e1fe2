/*
 * Turns keyword text into changes to a SourceConfig. Read loads the bytes under a size limit,
 * ReadText checks the header and cuts the text into lines, and ReadLine picks the section by its
 * first word. LISTENER and SOURCE lines look up their next word in a table that says how to read
 * the values and where they go, while one Scanner carries the position along the line. Order
 * matters: such lines are dropped while the config has no listener or sources, so NUMSOURCES has
 * to come before them in a fresh config.
 */
#include "SourceConfigFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// A YPR angle of 90 is thus stored as about 1.5708.
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr size_t kLineSize = 512;

// Reads white-space-separated words and numbers from a line, as scanf would.
class Scanner {
public:
    explicit Scanner(const char* p) : p_(p) {}

    bool Word(std::string& out) {
        skip();
        const char* start = p_;
        while (*p_ && !std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        out.assign(start, p_);
        return !out.empty();
    }
    // Stops where the digits end: "12ab" gives 12 and leaves "ab". A number out of range is
    // stepped over and out is left alone.
    bool Int(int& out) {
        long long v;
        if (!integer(v, 10) || v < INT_MIN || v > INT_MAX) return false;
        out = int(v);
        return true;
    }
    // As "%u": a leading minus counts down from 2^32.
    bool Unsigned(uint32_t& out) {
        skip();
        if (!std::isdigit(static_cast<unsigned char>(*p_)) && *p_ != '-' && *p_ != '+')
            return false;
        char* end;
        errno = 0;
        const unsigned long long v = std::strtoull(p_, &end, 10);
        if (end == p_) return false;
        p_ = end;
        // Keeps the low 32 bits: "-1" becomes 4294967295, which WAVE_EX turns back into -1 when it
        // stores the value as int32_t.
        out = uint32_t(v);
        return true;
    }
    // Base 0 also takes hexadecimal and octal, so "0x10" is 16 and "010" is 8.
    bool Int64(int64_t& out) {
        long long v;
        if (!integer(v, 0)) return false;
        out = v;
        return true;
    }
    bool Real(float& out) {
        skip();
        char* end;
        const float v = std::strtof(p_, &end);
        if (end == p_) return false;
        p_ = end;
        // A number beyond a float, or not one at all, is not read.
        if (!std::isfinite(v)) return false;
        out = v;
        return true;
    }
    // What is left after the blanks, without the line end.
    std::string Rest() {
        // Inner and trailing blanks stay in the text, and the position is not moved past it.
        skip();
        std::string rest(p_);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
        return rest;
    }

private:
    void skip() {
        while (*p_ && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
    }
    bool integer(long long& out, int base) {
        skip();
        char* end;
        // strtoll sets errno on overflow but does not clear it on success.
        errno = 0;
        const long long v = std::strtoll(p_, &end, base);
        if (end == p_) return false;
        p_ = end;
        out = v;
        // With base 0 an overflowing number is accepted as the limit strtoll returns, LLONG_MAX or
        // LLONG_MIN; with base 10 it is a failure.
        return errno != ERANGE || base == 0;
    }
    const char* p_;
};

// How the values after a keyword are read and stored.
enum class Value {
    Int,
    Flag,    // an integer stored as 0 or 1
    Track,   // a tracker sensor, only when tracking settings are used
    Real,    // count reals, all or none
    Degrees, // count reals in degrees, stored in radians
    Text,    // the rest of the line
};

// kind must fit the field's real type, which the void pointer hides: int for Int, Flag and Track,
// a run of count floats for Real and Degrees, std::string for Text. count may not exceed 4, the
// size of the buffer in storeValues.
template <class Record> struct Keyword {
    const char* word;
    Value kind;
    int count;
    void* (*field)(SourceConfig&, Record&);
};

// A lambda without captures converts to the plain function pointer in Keyword, and auto lets one
// macro serve both record types. For an array the expression names the first element to fill.
#define FIELD(expr)                                                                                \
    [](SourceConfig& c, auto& r) -> void* {                                                        \
        (void)c, (void)r;                                                                          \
        return &(expr);                                                                            \
    }

using ListenerKeyword = Keyword<SourceConfigListener>;
// Some of these words fill the scene-wide config instead of the listener record, which is why
// field takes both. XYZ fills pose[0] to pose[2], YPR pose[3] to pose[5].
const ListenerKeyword kListenerKeywords[] = {
    {"XYZ", Value::Real, 3, FIELD(r.pose[0])},
    {"YPR", Value::Degrees, 3, FIELD(r.pose[3])},
    {"GAIN", Value::Real, 1, FIELD(r.amplitude)},
    {"TRACK", Value::Track, 1, FIELD(r.trackerSensor)},
    {"GLOBAL_SPATIALIZE", Value::Int, 1, FIELD(c.globalSpatialize)},
    {"HRTF_FILTER_LENGTH", Value::Int, 1, FIELD(r.filterLength)},
    {"MANUAL_HRTF_FILTER_LENGTH", Value::Flag, 1, FIELD(r.manualFilterLength)},
    {"AURAL_OFFSET", Value::Real, 3, FIELD(r.auralOffset[0])},
    {"INTER_AURAL_DISTANCE", Value::Real, 1, FIELD(r.interAuralDistance)},
    {"HEAD_SIZE", Value::Real, 4, FIELD(r.headSize[0])},
    {"HEAD_SHADOW_SCALE", Value::Real, 1, FIELD(r.headShadowScale)},
    {"ITD_SCALE", Value::Real, 1, FIELD(r.itdScale)},
    {"INTERAURAL_LEVEL", Value::Real, 1, FIELD(r.interAuralLevel)},
    {"RENDERING_MODEL", Value::Int, 1, FIELD(r.renderingModel)},
    {"NEAR_FIELD_DIST_SCALE", Value::Real, 1, FIELD(r.nearFieldScale)},
    {"SPREADING_ROLL_OFF", Value::Real, 1, FIELD(c.spreadingRollOff)},
    {"ABSORPTION_FILTER", Value::Int, 1, FIELD(c.absorptionFilter)},
    {"GROUND_REFLECTION", Value::Int, 1, FIELD(c.groundReflection)},
    {"GROUND_REFLECTION_GAIN", Value::Real, 1, FIELD(c.groundReflectionGain)},
    {"DOPPLER_FACTOR", Value::Real, 1, FIELD(c.dopplerFactor)},
    {"EQF_FILENAME", Value::Text, 1, FIELD(r.eqFile)},
    {"EQF_ENABLE", Value::Int, 1, FIELD(r.eqEnable)},
    {"ZERO_TIME_DELAY_DISTANCE", Value::Real, 1, FIELD(c.zeroTimeDelayDistance)},
    {"ABSORPTION_DISTANCE", Value::Real, 1, FIELD(c.absorptionDistance)},
    {"SPEED_OF_SOUND", Value::Real, 1, FIELD(c.speedOfSound)},
    {"MANUAL_SPEED_OF_SOUND_ENABLE", Value::Int, 1, FIELD(c.manualSpeedOfSound)},
    {"HUMIDITY", Value::Real, 1, FIELD(c.humidity)},
    {"PRESSURE", Value::Real, 1, FIELD(c.pressure)},
    {"TEMPERATURE", Value::Real, 1, FIELD(c.temperature)},
};

// Source keywords with values of their own ("SELECT", "WAVE_EX", "NAME", "RAD_PROFILE",
// "PAN_GAIN") are read apart.
using SourceKeyword = Keyword<SourceConfigSource>;
// Only YPR is converted to radians; AER and the ORBIT_ values are stored as the file gives them.
const SourceKeyword kSourceKeywords[] = {
    {"XYZ", Value::Real, 3, FIELD(r.orbitOrigin[0])},
    {"YPR", Value::Degrees, 3, FIELD(r.orientation[0])},
    {"GAIN", Value::Real, 1, FIELD(r.amplitude)},
    {"TRACK", Value::Track, 1, FIELD(r.trackerSensor)},
    {"AER", Value::Real, 3, FIELD(r.orbitParams[0])},
    {"SPEED", Value::Real, 1, FIELD(r.orbitSpeed)},
    {"DIRECTION", Value::Int, 1, FIELD(r.orbitDirection)},
    {"WIGGLE", Value::Int, 1, FIELD(r.wiggle)},
    {"WIGGLE_FACTOR", Value::Real, 1, FIELD(r.wiggleFactor)},
    {"MUTE", Value::Int, 1, FIELD(r.mute)},
    {"SPATIALIZE", Value::Int, 1, FIELD(r.spatialize)},
    {"WAVEFILE_STATE", Value::Int, 1, FIELD(r.controlWave)},
    {"ORBIT_TILT", Value::Real, 1, FIELD(r.orbitTilt)},
    {"ORBIT_TWIST", Value::Real, 1, FIELD(r.orbitTwist)},
    {"ORBIT_SKEW", Value::Real, 1, FIELD(r.orbitSkew)},
    {"SPREADING_ROLL_OFF_SCALE", Value::Real, 1, FIELD(r.spreadingRollOff)},
    {"ZERO_DB_DIST", Value::Real, 1, FIELD(r.zeroDbDistance)},
    {"LOCALIZATION_MODE", Value::Int, 1, FIELD(r.localizationMode)},
    {"TIME_DELAY_MODE", Value::Int, 1, FIELD(r.timeDelay)},
    {"GROUND_REFLECTION_GAIN", Value::Real, 1, FIELD(r.groundReflectionGain)},
    {"DOPPLER_ENABLE", Value::Flag, 1, FIELD(r.dopplerEnable)},
    {"DOPPLER_FACTOR", Value::Real, 1, FIELD(r.dopplerFactor)},
    {"INTERPOLATOR", Value::Int, 1, FIELD(r.interpolator)},
    {"HEAD_LINK", Value::Int, 1, FIELD(r.headLink)},
};

#undef FIELD

// True means the word is in the table, even when its values could not be read or tracking is off;
// false lets readSourceValues go on to the words it handles itself.
template <class Record, size_t N>
bool storeValues(const Keyword<Record> (&table)[N], const std::string& word, Scanner& in,
                 SourceConfig& config, Record& record) {
    const Keyword<Record>* k = std::find_if(std::begin(table), std::end(table),
                                            [&](const auto& e) { return word == e.word; });
    if (k == std::end(table)) return false;
    void* field = k->field(config, record);
    switch (k->kind) {
    case Value::Track:
        if (!config.useTrackingSettings) break;
        [[fallthrough]];
    case Value::Int:
    case Value::Flag: {
        int v;
        // A Flag of 7 is stored as 1; an unreadable number leaves the field as it was.
        if (in.Int(v)) *static_cast<int*>(field) = k->kind == Value::Flag ? v != 0 : v;
        break;
    }
    case Value::Real:
    case Value::Degrees: {
        float v[4];
        // Every value is read before the first is stored, so "XYZ 1 2" changes none of the three.
        for (int i = 0; i < k->count; ++i)
            if (!in.Real(v[i])) return true;
        for (int i = 0; i < k->count; ++i)
            static_cast<float*>(field)[i] =
                k->kind == Value::Degrees ? v[i] * kRadiansPerDegree : v[i];
        break;
    }
    case Value::Text:
        *static_cast<std::string*>(field) = in.Rest();
        break;
    }
    return true;
}

void readSourceValues(const std::string& word, Scanner& in, SourceConfig& config,
                      SourceConfigSource& s) {
    if (storeValues(kSourceKeywords, word, in, config, s)) return;
    if (word == "SELECT") {
        int channel;
        if (!in.Int(channel)) return;
        s.inputChannel = channel;
        const std::string name = in.Rest();
        // "SELECT 3 drum.wav" sets channel 3 and the name; without a name the former one stays.
        if (!name.empty()) s.wave.name = name;
    } else if (word == "WAVE_EX") {
        // The block is packed: values are read into locals, then stored.
        SignalOptions o = DefaultSignalOptions();
        // The line holds five integers, the sample rate and three loop values, in that order; if
        // one cannot be read, the stored description stays untouched.
        uint32_t u[5];
        for (uint32_t& v : u)
            if (!in.Unsigned(v)) return;
        float rate;
        int64_t loop[3];
        if (!in.Real(rate) || !in.Int64(loop[0]) || !in.Int64(loop[1]) || !in.Int64(loop[2]))
            return;
        o.memory_sample_rate = rate;
        o.memory_loop_count = loop[0];
        o.memory_loop_start_us = loop[1];
        o.memory_loop_end_us = loop[2];
        o.channel = int32_t(u[0]);
        o.interpolator_quality = int32_t(u[1]);
        o.memory = int32_t(u[2]);
        o.memory_sample_type = int32_t(u[3]);
        o.memory_interpolator_quality = int32_t(u[4]);
        // The whole block is replaced, so options the line does not carry take their values from
        // DefaultSignalOptions.
        std::memcpy(&s.wave.desc, &o, sizeof o);
    } else if (word == "PAN_GAIN") {
        // Each gain as far as the line holds it: a lone value sets the left one only.
        if (in.Real(s.panGainLeft)) in.Real(s.panGainRight);
    } else if (word == "NAME") {
        // Takes a single word: "NAME left horn" gives "left".
        if (!in.Word(s.name)) s.name.clear();
    } else if (word == "RAD_PROFILE") {
        int n;
        if (!in.Int(n)) return;
        // The profile holds a fixed number of points; more are not read.
        s.radiationPoints = std::clamp(n, 0, SourceConfigSource::kMaxRadiationPoints);
        for (int i = 0; i < s.radiationPoints; ++i)
            if (!in.Real(s.radiationProfile[size_t(i)])) break;
    }
}

} // namespace

// Returns false in one case, too many sources. Unknown sections, unreadable numbers and source
// indexes out of range return true, so that reading goes on.
bool SourceConfigFile::ReadLine(SourceConfig& c, const char* line, std::string* error) {
    if (!*line || std::strchr("\n\r!#/", line[0])) return true;
    Scanner in(line);
    std::string section;
    if (!in.Word(section)) return true;
    if (section == "NUMSOURCES") {
        int n;
        if (!in.Int(n)) return true;
        // Tested before SetNumSources, so a refused count leaves the sources as they are.
        if (n > SourceConfig::kMaxSources) {
            if (error)
                *error = "NUMSOURCES " + std::to_string(n) + " is more than " +
                         std::to_string(SourceConfig::kMaxSources) + " sources";
            return false;
        }
        // An equal count with the records in place skips the call, so values already filled in
        // survive a repeated NUMSOURCES.
        if (!(n == c.numSources && c.listener && int(c.sources.size()) == n)) c.SetNumSources(n);
    } else if (section == "TRACKING") {
        int n;
        if (c.useTrackingSettings && in.Int(n)) c.trackingMode = n;
    } else if (section == "LISTENER") {
        std::string word;
        if (c.listener && in.Word(word)) storeValues(kListenerKeywords, word, in, c, *c.listener);
    } else if (section == "SOURCE") {
        int i;
        std::string word;
        // Valid indexes run from 0 to numSources - 1; the empty test drops lines that come before
        // any sources exist.
        if (c.sources.empty() || !in.Int(i) || i < 0 || i >= c.numSources) return true;
        SourceConfigSource* s = c.GetSource(i);
        if (!s) return true;
        s->index = i;
        if (in.Word(word)) readSourceValues(word, in, c, *s);
    } else if (section == "UNITS") {
        int n;
        if (in.Int(n)) c.units = n;
    } else if (section == "AHM") {
        int id;
        if (!in.Int(id)) return true;
        // The id is kept even without a listener; with one, an id that has no file name after it
        // empties headMapFile.
        c.headMapId = id;
        if (c.listener) c.listener->headMapFile = in.Rest();
    } else if (section == "DRIVER") {
        int code;
        if (in.Int(code)) c.driver = code;
    }
    return true;
}

bool SourceConfigFile::ReadText(SourceConfig& config, const std::string& text, std::string* error) {
    if (error) error->clear();
    // Lines as a 512-byte line buffer takes them: a longer line is read in pieces.
    size_t at = 0, number = 0;
    // Hands out the next line with its newline, at most 511 characters. A line of 600 comes as 511
    // and 89; the second piece is parsed as a line of its own, and number counts both.
    auto next = [&](std::string& line) {
        if (at >= text.size()) return false;
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, at + kLineSize - 1);
        line.assign(text, at, end - at);
        at = end;
        ++number;
        return true;
    };
    std::string line;
    if (!next(line)) return false;
    Scanner header(line.c_str());
    std::string word;
    // Only the first word is checked, so any version is accepted. Up to here config has not been
    // touched.
    if (!header.Word(word) || word != "MLG") return false;
    while (next(line)) {
        std::string why;
        // Lines before the failing one have already been applied and are not undone.
        if (!ReadLine(config, line.c_str(), &why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool SourceConfigFile::Read(SourceConfig& config, const char* path, std::string* error) {
    if (error) error->clear();
    // Binary mode can leave a carriage return at the line end, which Rest strips. The pointer
    // closes the file on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return false;
    // Read in blocks, the size checked as they arrive.
    std::string text;
    char block[16384];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        // Checked before the append, so text never grows past kMaxBytes; the limit of 1 << 20
        // bytes is reported as 1024 KB.
        if (text.size() + got > kMaxBytes) {
            if (error)
                *error = "the file is larger than " + std::to_string(kMaxBytes >> 10) + " KB";
            return false;
        }
        text.append(block, got);
    }
    // fread returns 0 at the end and on an error alike; an error stops here, before any line is
    // parsed.
    if (std::ferror(file.get())) return false;
    return ReadText(config, text, error);
}
