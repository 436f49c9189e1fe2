// The ".spr" source list file: a text of unit and coordinate-mode keywords and one line a
// source (name, three coordinates, gain, file channel, label).
#pragma once

#include "SourceRecord.h"

#include <string>
#include <vector>

namespace quorvine {

struct SourceList {
    int units = UnitInches;
    std::vector<SourceRecord> sources;
};

class SourceListFile {
public:
    // The largest file read, and the most sources it may hold.
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    static constexpr size_t kMaxSources = 200000;

    // Reads the text of a file; lines that do not read as sources are dropped. False with error
    // set (naming the line) when a number is not finite or there are too many sources.
    static bool Parse(const std::string& text, SourceList& out, std::string& error);
    // The file text, lines ended by CR LF.
    static std::string Format(const SourceList& list);

    // Whole files; false with error set when the file cannot be read or written, is larger
    // than kMaxBytes or does not read.
    static bool Load(const std::string& path, SourceList& out, std::string& error);
    static bool Save(const std::string& path, const SourceList& list, std::string& error);
};

// The keyword of a units index ("INCHES" for one outside 0..4).
const char* UnitsKeyword(int units);

} // namespace quorvine
