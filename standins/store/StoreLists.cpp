/*
 * Turns one stored file into one semicolon-separated line for a list file. Wave, filter and
 * channel lines share soundInfo, which reads the header through libsndfile; head map lines read
 * the source positions through libmysofa and reduce them to a start, a step and a count per axis.
 * Text taken from names and tags passes through field() first, so it cannot add columns or lines.
 * Waves, filters and head maps that cannot be read give an empty string, which callers must check
 * for.
 */
#include "StoreLists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mysofa.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <vector>

namespace vkstandin {
namespace {

// A field never holds the separator or a line break.
std::string field(const std::string& s) {
    // Semicolons become commas and line breaks become spaces, so "a;b" turns into "a,b" and the
    // length stays the same.
    std::string out = s;
    for (char& c : out)
        if (c == ';' || c == '\n' || c == '\r') c = c == ';' ? ',' : ' ';
    return out;
}

long long modified(const std::string& path) {
    struct stat st;
    // Seconds since the epoch, or 0 when the file cannot be examined.
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_mtime : 0;
}

struct SoundInfo {
    int rate = 0, frames = 0, bits = 0, channels = 0;
    std::string title, comment;
};

// Returns false before writing to *out, so the caller's zeros and empty texts remain after a
// failure.
bool soundInfo(const std::string& path, SoundInfo* out) {
    // libsndfile expects the format field to be zero when a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    out->rate = info.samplerate;
    // libsndfile counts frames in 64 bits; longer files are capped at the largest int instead of
    // wrapping to a negative count.
    out->frames = info.frames > 0x7FFFFFFF ? 0x7FFFFFFF : int(info.frames);
    out->channels = info.channels;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        out->bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        out->bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        out->bits = 24;
        break;
    case SF_FORMAT_DOUBLE:
        out->bits = 64;
        break;
    // Float, 32-bit PCM and every encoding not named above are listed as 32 bits.
    default:
        out->bits = 32;
        break;
    }
    // The tag strings belong to the open handle, so they are copied before sf_close.
    if (const char* t = sf_get_string(f, SF_STR_TITLE)) out->title = t;
    if (const char* c = sf_get_string(f, SF_STR_COMMENT)) out->comment = c;
    sf_close(f);
    return true;
}

struct SofaFree {
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};

// Distinct values (to 0.01 degree), their smallest step and their count.
void grid(std::vector<float> values, double* lead, double* interval, int* total) {
    // Rounding merges values that differ by float noise, such as 4.999 and 5.001, which would
    // otherwise give a tiny false step.
    for (float& v : values) v = std::round(v * 100.0f) / 100.0f;
    // unique drops just neighbouring duplicates, so the values must be sorted first. Sorting also
    // puts the lead value in front.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    *total = int(values.size());
    *lead = values.empty() ? 0 : values.front() * M_PI / 180.0;
    // Stays 0 when there are fewer than two distinct values. For 0, 5 and 15 degrees the smallest
    // gap wins: 5 degrees, returned as 0.087266 radians.
    double step = 0;
    for (size_t i = 1; i < values.size(); ++i) {
        double d = values[i] - values[i - 1];
        if (step == 0 || d < step) step = d;
    }
    *interval = step * M_PI / 180.0;
}
} // namespace

std::string WaveListLine(const std::string& path, const std::string& name) {
    SoundInfo s;
    if (!soundInfo(path, &s)) return {};
    char b[2048];
    std::snprintf(b, sizeof b, "WAV;%s;%lld;%d;%d;%d;%s;%d", field(name).c_str(), modified(path),
                  s.rate, s.frames, s.bits, field(s.comment.empty() ? s.title : s.comment).c_str(),
                  s.channels);
    return b;
}

std::string HeadMapListLine(const std::string& path, const std::string& name) {
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, SofaFree> h(mysofa_load(path.c_str(), &err));
    // the positions are read only from a file whose arrays match its dimensions
    if (!h || err != MYSOFA_OK || h->M == 0 || mysofa_check(h.get()) != MYSOFA_OK ||
        h->SourcePosition.elements < size_t(h->M) * 3)
        return {};
    // Positions may be stored as Cartesian coordinates. After this call each triple starts with
    // azimuth and elevation in degrees, as the loop below expects.
    mysofa_tospherical(h.get());
    // the azimuths of the elevation ring with the most positions: rings near the poles hold
    // fewer, and the union of all rings has no regular step
    std::map<float, std::vector<float>> rings;
    std::vector<float> el;
    for (unsigned i = 0; i < h->M; ++i) {
        float a = h->SourcePosition.values[3 * i];
        const float e = h->SourcePosition.values[3 * i + 1];
        // Azimuths above 180 become negative, so 355 turns into -5 while 180 stays. The elevation
        // is rounded so that noise does not split one ring into several.
        rings[std::round(e * 100.0f) / 100.0f].push_back(a > 180.0f ? a - 360.0f : a);
        el.push_back(e);
    }
    // There is at least one ring because M == 0 was refused above. On a tie the lower elevation is
    // kept.
    const std::vector<float>* az = &rings.begin()->second;
    for (const auto& [e, ring] : rings)
        if (ring.size() > az->size()) az = &ring;
    double azLead, azStep, elLead, elStep;
    int azTotal, elTotal;
    grid(*az, &azLead, &azStep, &azTotal);
    // Elevations repeat for each position on a ring; grid() reduces them to one value per ring.
    grid(el, &elLead, &elStep, &elTotal);
    int rate = h->DataSamplingRate.elements ? int(h->DataSamplingRate.values[0]) : 0;
    const char* title = mysofa_getAttribute(h->attributes, const_cast<char*>("Title"));
    const char* comment = mysofa_getAttribute(h->attributes, const_cast<char*>("Comment"));
    char b[2048];
    std::snprintf(b, sizeof b, "AHM;%s;%lld;%d;32;%.6f;%.6f;%d;%.6f;%.6f;%d;%u;0;0;%s;%s;",
                  field(name).c_str(), modified(path), rate, azLead, azStep, azTotal, elLead,
                  elStep, elTotal, h->N, field(title ? title : "").c_str(),
                  field(comment ? comment : "").c_str());
    return b;
}

std::string FilterListLine(const std::string& path, const std::string& name) {
    SoundInfo s;
    if (!soundInfo(path, &s)) return {};
    char b[2048];
    std::snprintf(b, sizeof b, "EQF;%s;%lld;%d;%d;%d;%s;%s;;%d", field(name).c_str(),
                  modified(path), s.rate, s.bits, s.frames, field(s.title).c_str(),
                  field(s.comment).c_str(), s.channels);
    return b;
}

std::string ChannelListLine(int channel, const std::string& path) {
    SoundInfo s;
    // The result is ignored on purpose of the layout: an unreadable channel file still gets its
    // line, with rate and bits at 0.
    soundInfo(path, &s);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // file name.
    std::string file = path.substr(path.rfind('/') + 1);
    char b[1024];
    std::snprintf(b, sizeof b, "CHL;%d;Live %d;file;%d;%d;0;256;%s", channel, channel, s.rate,
                  s.bits, field(file).c_str());
    return b;
}

} // namespace vkstandin
