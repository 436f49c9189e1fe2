// VizoClient's settings and files: the command line, the "VIZO" configuration file and the
// layout of the default objects. Nothing here needs a window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct VizoSettings {
    int objects = 3; // 1..16
    uint32_t instrumentMask = 0x1;
    uint32_t binMask = 0x3;
    uint32_t stationMask = 0xF;
    int verbose = 0;
    bool maximised = false;
    bool hasConfig = false;
    std::string configPath;
};

// Hexadecimal digits up to white space or the end of the text, kept modulo 2^28; out is left
// alone unless at least one digit and nothing else was read.
bool ParseHexMask(const char* text, uint32_t& out);

// Reads the switches and the configuration path into settings, printing what each changes;
// false (after the usage text) for a switch it does not know.
bool ParseCommandLine(int argc, const char* const* argv, VizoSettings& settings);
void PrintUsage(const char* program, const VizoSettings& settings);

enum VizoObjectType { kVizoRefPoint, kVizoPickable, kVizoButton };

struct VizoConfigObject {
    int type;
    float pose[6]; // scene units and radians
};

// What a configuration file may hold: the bytes read after the header line and the object
// lines taken; the rest of a larger file is not read.
constexpr long kMaxConfigBytes = 1L << 20;
constexpr int kMaxConfigObjects = 4096;

enum VizoLine {
    kVizoLineRefused = -1, // a number that is not finite or out of range
    kVizoLineSkipped = 0,  // fewer than five fields or a type it does not know
    kVizoLineObject = 1,
};

// The header line: "VIZO" and then the number 1.
bool IsConfigHeader(const char* line);
// Whether the file opens and begins with a valid header; an empty path says so on stdout.
bool CheckConfigFile(const char* path);
// One object line.
VizoLine ParseConfigLine(const char* line, VizoConfigObject& out);
// Every object line from the file's position to its end (the first of them numbered
// firstLine in messages); lines longer than 254 characters are taken in pieces of 254.
// Refused lines and the bounds are reported on stdout.
std::vector<VizoConfigObject> ParseConfigLines(std::FILE* file, int firstLine = 2);

struct VizoDefaultObject {
    float pose[6];
    float colour[4];
    int user;
};

// The default objects for an objects count: the three fixed ones for 3 (or below 1), else a
// ring of count objects in hues around the circle.
std::vector<VizoDefaultObject> DefaultObjectLayout(int count);
