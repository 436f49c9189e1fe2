// The function-key menu of the test program: server waves on the current source's pair and
// the messages of a MIDI synthesizer reached through the server.
#pragma once

#include "TestState.h"

namespace qvt {

// Function-key scan codes: F1..F10 59..68, Shift 84..93, Ctrl 94..103, Alt 104..113.
constexpr int kF1 = 59, kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr int kPingPongTick = 13;

// Handles one function key (or the ping-pong tick) for a source; false for other codes.
bool FunctionKeyMenu(TestState& t, int code, int source);

// The MIDI note number of the note and octave indices (kept within 0..127).
int MidiNote(const MidiState& m);

std::string KeyTable(bool midi);
std::string PresetList(const MidiState& m);

} // namespace qvt

namespace qvt {
// Digit or Tab: the wave selection follows the new current source.
void FollowSourceWave(TestState& t, int source);
} // namespace qvt
