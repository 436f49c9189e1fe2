// Emulators of the small serial trackers, each answering the commands its driver sends with
// the records its driver reads, along a seeded walk. Journal poses are in the units a reader of
// the tracking server sees with its default options (centimetres, radians).
#pragma once

#include "LineEmulator.h"

#include <memory>
#include <string>

namespace vktrackemu {

// The emulator of a mode: flock, logitech, fakespace, intertrax, usdigital, tsip; null for an
// unknown one. rate 0 takes the device's own.
std::unique_ptr<LineEmulator> MakeLineEmulator(const std::string& mode, int rate, unsigned seed,
                                               const LineFaults& faults, bool pace, int baud,
                                               std::FILE* journal);

// The baud each mode expects first (0 for an unknown mode).
int ModeBaud(const std::string& mode);

} // namespace vktrackemu
