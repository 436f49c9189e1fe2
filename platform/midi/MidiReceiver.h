// What a MIDI input hands on, in arrival order, on the port's delivery thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vkplatform {

// The size of the system-exclusive buffer: a longer message is cut to this many bytes.
constexpr size_t kMidiSysexBufferSize = 1024;

class MidiReceiver {
public:
    virtual ~MidiReceiver() = default;
    // One short message packed as a word: status in bits 0-7, the first data byte in bits 8-15,
    // the second in bits 16-23. timeMs counts milliseconds from the start of input.
    virtual void OnMidiShort(uint32_t word, uint32_t timeMs) = 0;
    // One system-exclusive message from 0xF0 on; it ends with 0xF7 unless it was cut to
    // kMidiSysexBufferSize bytes.
    virtual void OnMidiSysex(const uint8_t* bytes, size_t n, uint32_t timeMs) = 0;
};

} // namespace vkplatform
