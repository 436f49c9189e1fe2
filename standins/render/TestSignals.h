// Test signals the store is seeded with, generated here (never downloaded): the names the
// demonstration, test and analysis programs open.
#pragma once

#include "SoundFile.h"

#include <map>
#include <string>
#include <vector>

namespace vkrender {

struct TestSignalInfo {
    const char* name; // relative to the wave folder; "/" separates folders
    double seconds;
    int channels;
};

const std::vector<TestSignalInfo>& TestSignalTable();
// The signals of the live input channels 1 to 4 ("live1.wav" ...).
const std::vector<TestSignalInfo>& LiveSignalTable();

// Generates one signal of either table at `sampleRate`; false for an unknown name.
bool GenerateTestSignal(const std::string& name, double sampleRate, SoundData* out);

// Writes every signal of `table` missing under `dir` (16-bit PCM WAV at 48 kHz); each file
// appears whole (written aside, then renamed). Returns how many files were written.
int SeedSignals(const std::string& dir, const std::vector<TestSignalInfo>& table,
                std::string* error = nullptr);

// The name the default head map has in a seeded store.
extern const char* const kDefaultHeadMapName;

// Seeds a store: the test signals into `waveDir`, the live-input signals into `liveDir`, and a
// link to the default head map into `headMapDir` (each step only when something is missing).
void SeedStore(const std::string& waveDir, const std::string& liveDir,
               const std::string& headMapDir, const std::string& defaultHeadMap);

// The live channels a folder configures: every "live<n>.<ext>" file is channel n.
std::map<int, std::string> LiveChannelsIn(const std::string& liveDir);

} // namespace vkrender
