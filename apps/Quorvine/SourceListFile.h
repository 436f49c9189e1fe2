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
    // Reads the text of a file; lines that do not read as sources are dropped.
    static SourceList Parse(const std::string& text);
    // The file text, lines ended by CR LF.
    static std::string Format(const SourceList& list);

    // Whole files; false with error set when the file cannot be read or written.
    static bool Load(const std::string& path, SourceList& out, std::string& error);
    static bool Save(const std::string& path, const SourceList& list, std::string& error);
};

// The keyword of a units index ("INCHES" for one outside 0..4).
const char* UnitsKeyword(int units);

} // namespace quorvine
