// The preset names of the function-key menu: the synthesizer's own two banks and the General
// MIDI program names, 2 banks x 64 names each.
#pragma once

#include <string>

namespace qvt {

// Name of preset 0..63 of bank 0..1; the General MIDI table, or the synthesizer's own.
std::string PresetName(bool synthTable, int bank, int preset);

} // namespace qvt
