/*
 * Converts a wave file name and its open options to and from one line of text, and orders such
 * descriptions for a cache. One table ties each option's key to its kind and its byte offset in
 * the packed descriptor, and both Format and Parse go through it. Format leaves out options that
 * equal their defaults, and Parse starts from the same defaults, so an option missing from the
 * text takes its default value.
 */
#include "WavefileSignalDesc.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>
#include <tuple>

namespace {

constexpr int64_t kLoopEndDefault = std::numeric_limits<int64_t>::max();

enum class Kind { Int, Persistent, Float, Int64 };

// The kind decides how many bytes are copied at the offset, so it must agree with the field's real
// type.
struct Option {
    const char* key;
    Kind kind;
    size_t offset;
};

// The options in text order, with their places in the server's descriptor.
const Option kOptions[] = {
    {"channel", Kind::Int, offsetof(QsaWaveOpenDesc, channel)},
    {"persistent", Kind::Persistent, offsetof(QsaWaveOpenDesc, persistent)},
    {"interpolator_quality", Kind::Int, offsetof(QsaWaveOpenDesc, interpolator_quality)},
    {"memory", Kind::Int, offsetof(QsaWaveOpenDesc, memory)},
    {"memory_sample_type", Kind::Int, offsetof(QsaWaveOpenDesc, memory_sample_type)},
    {"memory_interpolator_quality", Kind::Int,
     offsetof(QsaWaveOpenDesc, memory_interpolator_quality)},
    {"memory_sample_rate", Kind::Float, offsetof(QsaWaveOpenDesc, memory_sample_rate)},
    {"memory_loop_count", Kind::Int64, offsetof(QsaWaveOpenDesc, memory_loop_count)},
    {"memory_loop_start_us", Kind::Int64, offsetof(QsaWaveOpenDesc, memory_loop_start_us)},
    {"memory_loop_end_us", Kind::Int64, offsetof(QsaWaveOpenDesc, memory_loop_end_us)},
};

// These values are both the start for Parse and the baseline for Format. Changing one changes the
// meaning of texts already written without that option.
QsaWaveOpenDesc defaults() {
    QsaWaveOpenDesc d{};
    d.channel = 0;
    d.persistent = 1;
    d.interpolator_quality = -1;
    d.memory = 1;
    d.memory_sample_type = 0;
    d.memory_interpolator_quality = -1;
    d.memory_sample_rate = 0;
    d.memory_loop_count = 0;
    d.memory_loop_start_us = 0;
    d.memory_loop_end_us = kLoopEndDefault;
    return d;
}

template <class T> T get(const QsaWaveOpenDesc& d, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&d) + offset, sizeof v);
    return v;
}
template <class T> void put(QsaWaveOpenDesc& d, size_t offset, T v) {
    std::memcpy(reinterpret_cast<char*>(&d) + offset, &v, sizeof v);
}

const char* skipSpace(const char* p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The descriptor is packed: its fields are copied out, never bound by reference.
auto key(const QsaWaveOpenDesc& d) {
    const int32_t channel = d.channel, persistent = d.persistent, quality = d.interpolator_quality,
                  memory = d.memory, sampleType = d.memory_sample_type,
                  memoryQuality = d.memory_interpolator_quality;
    const float rate = d.memory_sample_rate;
    const int64_t count = d.memory_loop_count, start = d.memory_loop_start_us,
                  end = d.memory_loop_end_us;
    // Tuples compare from the left, so channel decides first and the loop end last. A field left
    // out here would make two descriptions that differ only in it count as equivalent.
    return std::make_tuple(channel, persistent, quality, memory, sampleType, memoryQuality, rate,
                           count, start, end);
}

} // namespace

WavefileSignalDesc::WavefileSignalDesc() : desc(defaults()) {}

void WavefileSignalDesc::ResetOptions() {
    name.clear();
    desc = defaults();
}

// With the name a.wav and a loop count of 3, the result is "a.wav" <memory_loop_count=3>. The
// returned pointer belongs to text_ and holds until the next Format or the object's end.
const char* WavefileSignalDesc::Format() {
    const QsaWaveOpenDesc base = defaults();
    std::string out = "\"" + name + "\"";
    // The longest piece is a sample rate near the float maximum, about 65 characters, so it fits.
    // A longer key or a new kind needs this size checked again.
    char piece[96];
    for (const Option& o : kOptions) {
        switch (o.kind) {
        case Kind::Int:
        case Kind::Persistent: {
            int32_t v = get<int32_t>(desc, o.offset);
            // The continue goes on to the next option, past the append below the switch; a break
            // here would append the previous piece again.
            if (v == get<int32_t>(base, o.offset)) continue;
            std::snprintf(piece, sizeof piece, " <%s=%d>", o.key, v);
            break;
        }
        case Kind::Float: {
            float v = get<float>(desc, o.offset);
            if (v == get<float>(base, o.offset)) continue;
            std::snprintf(piece, sizeof piece, " <%s=%0.2f>", o.key, double(v));
            break;
        }
        case Kind::Int64: {
            int64_t v = get<int64_t>(desc, o.offset);
            if (v == get<int64_t>(base, o.offset)) continue;
            std::snprintf(piece, sizeof piece, " <%s=%" PRId64 ">", o.key, v);
            break;
        }
        }
        out += piece;
    }
    text_ = out;
    return text_.c_str();
}

bool WavefileSignalDesc::Parse(const char* text) {
    ResetOptions();
    if (!text) return false;
    const char* p = skipSpace(text);
    if (*p != '"') {
        // Without an opening quote no options are read: the rest of the text, angle brackets
        // included, becomes the name.
        name = p;
        return true;
    }
    const char* close = std::strchr(p + 1, '"');
    if (!close) { // an open quote: the rest is the name
        name = p + 1;
        return true;
    }
    name.assign(p + 1, close);
    p = close + 1;
    while (true) {
        p = skipSpace(p);
        if (!*p) return true;
        if (*p != '<') return false;
        p = skipSpace(p + 1);
        // The search runs over the whole remaining text, so an option without its own equals sign
        // takes in the next one. In "<memory> <channel=2>" the key becomes "memory> <channel",
        // which the table does not hold, and parsing fails.
        const char* eq = std::strchr(p, '=');
        if (!eq) return false;
        std::string k(p, eq);
        while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back()))) k.pop_back();
        p = skipSpace(eq + 1);
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (k == o.key) option = &o;
        if (!option) return false; // a key outside the table reads no value
        char* end = nullptr;
        switch (option->kind) {
        case Kind::Int:
        case Kind::Persistent: {
            long v = std::strtol(p, &end, 10);
            if (end == p) return false;
            // A number must be present for persistent, but its value is not used: the field
            // becomes 1 even for <persistent=0>.
            put<int32_t>(desc, option->offset, option->kind == Kind::Persistent ? 1 : int32_t(v));
            break;
        }
        case Kind::Float: {
            float v = std::strtof(p, &end);
            if (end == p) return false;
            put<float>(desc, option->offset, v);
            break;
        }
        case Kind::Int64: {
            long long v = std::strtoll(p, &end, 10);
            if (end == p) return false;
            put<int64_t>(desc, option->offset, int64_t(v));
            break;
        }
        }
        p = skipSpace(end);
        if (*p != '>') return false;
        ++p;
    }
}

bool WavefileSignalDesc::operator<(const WavefileSignalDesc& other) const {
    int byName = strcasecmp(name.c_str(), other.name.c_str());
    if (byName != 0) return byName < 0;
    return key(desc) < key(other.desc);
}
