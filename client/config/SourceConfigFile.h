// The "MLG" keyword file: a whole scene as plain text, one setting a line, read into a source
// configuration record. The first line is "MLG" and a version; every further line names a
// section (NUMSOURCES, TRACKING, LISTENER, SOURCE, UNITS, AHM, DRIVER) and its values. Lines
// that begin with "!", "#" or "/" are comments; lines that cannot be understood are passed
// over.
#pragma once

#include "SourceConfig.h"

#include <cstddef>
#include <string>

class SourceConfigFile {
public:
    // The largest file read.
    static constexpr size_t kMaxBytes = size_t(1) << 20;

    // Reads the file at path into config; every line overwrites only the fields it names.
    // False, with config unchanged and error empty, when the file cannot be opened or lacks
    // the header (it is no keyword file). False with error set (and config partly read) when
    // it is larger than kMaxBytes or asks for more than SourceConfig::kMaxSources sources.
    static bool Read(SourceConfig& config, const char* path, std::string* error = nullptr);
    // The same for the text of a file.
    static bool ReadText(SourceConfig& config, const std::string& text,
                         std::string* error = nullptr);
    // One line after the header (as the file holds it, line end included); false with error
    // set when it cannot be taken.
    static bool ReadLine(SourceConfig& config, const char* line, std::string* error = nullptr);
};
