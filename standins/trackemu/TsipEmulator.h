// A TSIP GPS receiver: time, health, position, satellite and machine reports in DLE ... DLE ETX
// framing with DLE stuffing, along a seeded walk whose fixes often hold the byte 0x10.
#pragma once

#include "LineEmulator.h"

#include <memory>
#include <string>

namespace vktrackemu {

std::unique_ptr<LineEmulator> MakeTsipEmulator(int rate, unsigned seed, const LineFaults& faults,
                                               bool pace, int baud, std::FILE* journal);

// One framed report: DLE, id, the payload with every DLE doubled, DLE, ETX.
std::string TsipFrame(int id, const std::string& payload);

} // namespace vktrackemu
