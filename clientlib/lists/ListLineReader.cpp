// Readers of the server's list-file lines: "TAG;field1;field2;..." one entry a line.
#include "ZSDBListPrivate.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The type of the member pointer decides how a field's text is converted, so a table row needs no
// separate type code.
template <class E>
using Member = std::variant<std::string E::*, int32_t E::*, int64_t E::*, double E::*>;

// One field of a line: its position, where it goes, and for doubles whether the file writes
// an integer (rates) or a real.
template <class E> struct Field {
    int index;
    Member<E> member;
    bool integerReal = false;
};

// A number beyond 64 bits becomes the nearest limit.
int64_t readInteger(const std::string& s) {
    // decimal: leading white space, optional sign, digits; anything unreadable gives 0
    return std::strtoll(s.c_str(), nullptr, 10);
}

double readReal(const std::string& s) {
    // Made once and kept for the life of the program. It fixes the decimal point: under a locale
    // that uses a comma, plain strtod would read "0.5" as 0.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c ? strtod_l(s.c_str(), nullptr, c) : std::strtod(s.c_str(), nullptr);
}

// Empty fields are kept so that positions stay fixed: "WAV;a;;b" gives four fields, the third
// empty. Even an empty line gives one field, which is why readLine may look at fields[0]
// unchecked.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t semi = line.find(';', start);
        fields.push_back(line.substr(start, semi == std::string::npos ? semi : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return fields;
}

template <class E, size_t N>
bool readLine(const std::string& raw, const char* tag, size_t minLength, const Field<E> (&table)[N],
              E& out) {
    // Line ends come off first so that both styles meet the same length test: a minimum of 13
    // needs 12 characters after trimming, and a minimum of 0 lets any length through.
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // the minimum counts the line end
    if (line.size() + 1 < minLength) return false;
    std::vector<std::string> fields = split(line);
    if (fields[0] != tag) return false;
    E entry{}; // a line's missing fields take the defaults, never the previous line's values
    for (const auto& f : table) {
        // Stopping here relies on each table being sorted by index; a row out of order could be
        // skipped although its field is present. A field that is present but empty is still
        // converted, so a number becomes 0.
        if (size_t(f.index) >= fields.size()) break;
        const std::string& v = fields[size_t(f.index)];
        std::visit(
            [&](auto m) {
                using T = std::remove_reference_t<decltype(entry.*m)>;
                // With integerReal set, a double takes the whole part alone: "44100.7" gives
                // 44100.0.
                if constexpr (std::is_same_v<T, std::string>)
                    entry.*m = v;
                else if constexpr (std::is_same_v<T, double>)
                    entry.*m = f.integerReal ? double(int32_t(readInteger(v))) : readReal(v);
                else if constexpr (std::is_same_v<T, int64_t>)
                    entry.*m = readInteger(v);
                else
                    entry.*m = int32_t(readInteger(v));
            },
            f.member);
    }
    // The caller's entry is replaced as a whole, and not at all when the line is refused.
    out = entry;
    return true;
}

using W = WaveEntry;
// Positions start at 1 because field 0 is the tag.
const Field<W> kWave[] = {
    {1, &W::fileName}, {2, &W::creationTime}, {3, &W::sampleRate, true}, {4, &W::lengthFrames},
    {5, &W::bitDepth}, {6, &W::description},  {7, &W::channels},
};

using H = HeadMapEntry;
const Field<H> kHeadMap[] = {
    {1, &H::fileName},     {2, &H::creationTime}, {3, &H::sampleRate, true}, {4, &H::bitDepth},
    {5, &H::azimLead},     {6, &H::azimInterval}, {7, &H::azimTotal},        {8, &H::elevLead},
    {9, &H::elevInterval}, {10, &H::elevTotal},   {11, &H::coefs},           {12, &H::extraInt1},
    {13, &H::extraInt2},   {14, &H::subject},     {15, &H::comments},        {16, &H::extraText},
};

using C = ChannelEntry;
const Field<C> kChannel[] = {
    {1, &C::channelId}, {2, &C::channelName}, {3, &C::device},     {4, &C::sampleRate, true},
    {5, &C::bitDepth},  {6, &C::latency},     {7, &C::bufferSize}, {8, &C::description},
};

using Q = EqualizerEntry;
const Field<Q> kEqualizer[] = {
    {1, &Q::fileName}, {2, &Q::creationTime}, {3, &Q::sampleRate, true},
    {4, &Q::bitDepth}, {5, &Q::coefs},        {6, &Q::subject},
    {7, &Q::comments}, {8, &Q::extraText},    {9, &Q::measuredFilters},
};

} // namespace

bool ReadWaveLine(const std::string& line, WaveEntry& out) {
    return readLine(line, "WAV", 13, kWave, out);
}
bool ReadHeadMapLine(const std::string& line, HeadMapEntry& out) {
    return readLine(line, "AHM", 13, kHeadMap, out);
}
bool ReadChannelLine(const std::string& line, ChannelEntry& out) {
    // With no minimum length, a bare "CHL" is accepted and gives an entry of defaults.
    return readLine(line, "CHL", 0, kChannel, out);
}
bool ReadEqualizerLine(const std::string& line, EqualizerEntry& out) {
    return readLine(line, "EQF", 13, kEqualizer, out);
}
