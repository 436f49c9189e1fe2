// The text of a sequence file: an optional header line ("MLSE" or "MLDA" first), then one
// attribute line per event. No file or engine here, so that the reader can be fuzzed alone.
#pragma once

#include "AttributeValue.h"

#include <cstddef>
#include <string>
#include <vector>

class ProgressMeter;

struct SequenceTextLimits {
    // Bytes of one sequence file.
    static constexpr size_t kMaxBytes = 32u << 20;
    // Latest event time, in seconds (the length a player and its display can count in ints).
    static constexpr double kMaxTime = 1e6;
};

// Whole seconds of a time for a display: 0 below 0 or when not finite, at most kMaxTime.
int DisplaySeconds(double seconds);

// The events of text in file order, a bare list's default NumListeners first. False at the first
// line that does not parse or holds a time outside 0 to kMaxTime (or an object outside 0 to
// 16): error then reads "Line N: ..." (N counts from 0, the first line after the header), and
// events holds those read before it. The parser's own messages go to progress (may be null).
bool ParseSequenceText(const std::string& text, std::vector<AttributeValue>& events,
                       std::string& error, ProgressMeter* progress);
