// The "MLG" keyword file: a whole scene as plain text, one setting a line, read into a source
// configuration record. The first line is "MLG" and a version; every further line names a
// section (NUMSOURCES, TRACKING, LISTENER, SOURCE, UNITS, AHM, DRIVER) and its values. Lines
// that begin with "!", "#" or "/" are comments; lines that cannot be understood are passed
// over.
#pragma once

#include "SourceConfig.h"

class SourceConfigFile {
public:
    // Reads the file at path into config; every line overwrites only the fields it names.
    // False, with config unchanged, when the file cannot be opened or lacks the header.
    static bool Read(SourceConfig& config, const char* path);
    // One line after the header (as the file holds it, line end included).
    static void ReadLine(SourceConfig& config, const char* line);
};
