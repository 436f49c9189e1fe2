/*
 * Reads and writes source lists as text. Load gathers a file up to the size limit and hands it to
 * Parse, which splits it into lines and tokens, lets keyword lines set the state for what follows,
 * and turns the remaining lines into records. Save writes the text from Format to a temporary file
 * and then renames it. Angles are degrees in the text and radians in the records. Parse and Load
 * fill the caller's list only on success.
 */
#include "SourceListFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

namespace quorvine {

namespace {

// Indexed by the Units values, so the order must match that enum; Parse and UnitsKeyword both
// count on five entries.
const char* const kUnitKeywords[] = {"INCHES", "FEET", "MMETERS", "CMETERS", "METERS"};

struct Token {
    std::string text;
    size_t end; // offset just past the token in its line
};

std::vector<Token> Tokens(const std::string& line) {
    std::vector<Token> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) break;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        out.push_back({line.substr(start, at - start), at});
    }
    return out;
}

// The two failures differ in effect: Missing makes Parse drop the line, while NotFinite rejects
// the whole text.
enum class Number { Read, Missing, NotFinite };

// Like "%f": a number at the start of the token.
Number ReadFloat(const std::string& token, float& out) {
    // Trailing characters are ignored, so "1.5dB" reads as 1.5. A value too large for a float,
    // such as "1e99", becomes infinite and is reported as NotFinite.
    char* end = nullptr;
    const float v = std::strtof(token.c_str(), &end);
    if (end == token.c_str()) return Number::Missing;
    if (!std::isfinite(v)) return Number::NotFinite;
    out = v;
    return Number::Read;
}

// Like "%i": decimal, 0x hexadecimal or 0 octal at the start of the token.
bool ReadInt(const std::string& token, int& out) {
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "010" is 8 and "0x10" is 16.
    const long v = std::strtol(token.c_str(), &end, 0);
    if (end == token.c_str()) return false;
    out = int(v);
    return true;
}

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

const char* UnitsKeyword(int units) {
    return units >= 0 && units <= 4 ? kUnitKeywords[units] : kUnitKeywords[0];
}

bool SourceListFile::Parse(const std::string& text, SourceList& out, std::string& error) {
    SourceList list;
    bool spherical = false;
    int nextId = 0;
    size_t at = 0;
    size_t lineNumber = 1; // of the line read next, as an editor counts them
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        // Skips the whole run of line ends, so empty lines never reach the tokens; the loop below
        // still counts them.
        at = end == std::string::npos ? text.size() : text.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = text.size();
        const size_t thisLine = lineNumber;
        for (size_t k = end; k != std::string::npos && k < at; ++k)
            if (text[k] == '\n' ||
                (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')))
                ++lineNumber;

        const std::vector<Token> tokens = Tokens(line);
        // The "#" must stand alone as the first token to mark a comment.
        if (tokens.empty() || tokens[0].text == "#") continue;
        const std::string& first = tokens[0].text;
        bool keyword = false;
        for (int u = 0; u < 5 && !keyword; ++u)
            if (strcasecmp(first.c_str(), kUnitKeywords[u]) == 0) {
                // Units hold for the whole list, wherever the keyword stands, and the last one
                // wins. No coordinates are converted.
                list.units = u;
                keyword = true;
            }
        if (!keyword && strcasecmp(first.c_str(), "SPHERICAL") == 0) {
            // Unlike the units, the mode applies only to the sources after it, until the next mode
            // keyword; the text starts out rectangular.
            spherical = true;
            keyword = true;
        }
        if (!keyword && strcasecmp(first.c_str(), "RECTANGULAR") == 0) {
            spherical = false;
            keyword = true;
        }
        if (keyword) continue;

        SourceRecord r;
        r.id = nextId;
        r.enabled = true;
        r.name = first;
        r.live = IsChannelNumber(first, &r.channelNumber);
        float v[4];
        // A source needs a name and four numbers, hence five tokens. Reading stops at the first
        // token that fails, and that failure decides the line's fate.
        Number read = tokens.size() >= 5 ? Number::Read : Number::Missing;
        for (int i = 0; read == Number::Read && i < 4; ++i)
            read = ReadFloat(tokens[size_t(i) + 1].text, v[i]);
        if (read == Number::NotFinite) {
            error = "line " + std::to_string(thisLine) +
                    ": a coordinate or gain is not a finite number";
            return false;
        }
        if (read == Number::Missing) continue;
        // Tested after incomplete lines are dropped, so only real sources count towards the limit.
        if (list.sources.size() >= kMaxSources) {
            error = "line " + std::to_string(thisLine) + ": more than " +
                    std::to_string(kMaxSources) + " sources";
            return false;
        }
        r.gain = v[3];
        // The channel and label are optional, and the label is read only after a readable channel.
        // "rain.wav 1 0 0 -6 2 Left rain" gives gain -6, file channel 2 and label "Left rain",
        // with the label's inner blanks kept.
        if (tokens.size() >= 6 && ReadInt(tokens[5].text, r.fileChannel))
            r.label = Trim(line.substr(tokens[5].end));
        if (spherical)
            r.SetSpherical(float(v[0] * kRadiansPerDegree), float(v[1] * kRadiansPerDegree), v[2]);
        else
            r.SetRectangular(v[0], v[1], v[2]);
        list.sources.push_back(std::move(r));
        // Advanced only for accepted sources, so ids run from 0 without gaps and equal the list
        // positions.
        ++nextId;
    }
    out = std::move(list);
    return true;
}

std::string SourceListFile::Format(const SourceList& list) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    // Both headings begin with a separate "#", so Parse skips them.
    line("# Channel/Wavefile      X_Loc  Y_Loc  Z_Loc  Gain  FileChnl");
    line("# Channel/Wavefile      Azim   Elev   Range  Gain  FileChnl");
    line(UnitsKeyword(list.units));
    line("");
    for (size_t i = 0; i < list.sources.size(); ++i) {
        const SourceRecord& r = list.sources[i];
        // Written for the first source and wherever the mode changes, matching how Parse carries
        // the mode from line to line.
        if (i == 0 || r.spherical != list.sources[i - 1].spherical)
            line(r.spherical ? "SPHERICAL" : "RECTANGULAR");
        char buf[256];
        if (r.spherical)
            std::snprintf(buf, sizeof buf, "  %f  %f  %f", r.sph[0] * kDegreesPerRadian,
                          r.sph[1] * kDegreesPerRadian, double(r.sph[2]));
        else
            std::snprintf(buf, sizeof buf, "  %f  %f  %f", double(r.rect[0]), double(r.rect[1]),
                          double(r.rect[2]));
        std::string text = r.name + buf;
        // Gain keeps two decimals. The id and the enabled flag are not written; Parse numbers
        // sources afresh and enables them.
        std::snprintf(buf, sizeof buf, "  %7.2f %4i  ", double(r.gain), r.fileChannel);
        text += buf;
        text += r.label;
        line(text);
    }
    return out;
}

bool SourceListFile::Load(const std::string& path, SourceList& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Read in blocks, the size checked as they arrive: a device or a growing file never fills
    // the memory.
    std::string text;
    char block[65536];
    // The last, shorter block makes read fail but still has a count, so both conditions are needed
    // to keep the file's tail.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        // Checked before appending, so the text never grows past the limit.
        if (text.size() + size_t(in.gcount()) > kMaxBytes) {
            error = path + " is larger than " + std::to_string(kMaxBytes >> 20) + " MB";
            return false;
        }
        text.append(block, size_t(in.gcount()));
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (!Parse(text, out, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

bool SourceListFile::Save(const std::string& path, const SourceList& list, std::string& error) {
    // Written beside the file and renamed over it, so a failed write leaves the old file.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        out << Format(list);
        // Forces buffered data out, so that a write error shows in the test below and not after
        // the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + path;
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    // The scope above has closed the stream by now, so the finished file is what gets renamed.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace quorvine
