// Turns a raw MIDI byte stream into messages: running status, real-time bytes inside other
// messages, system exclusive cut at the buffer size.
#pragma once

#include "midi/MidiReceiver.h"

#include <array>
#include <cstdint>

namespace vkplatform {

class MidiByteParser {
public:
    explicit MidiByteParser(MidiReceiver& out) : out_(out) {}

    void Feed(const uint8_t* bytes, size_t n, uint32_t timeMs);
    // Forgets a message begun and the running status.
    void Reset();
    // System-exclusive messages cut at the buffer size, and data bytes that belonged to nothing.
    uint64_t Truncated() const { return truncated_; }
    uint64_t Stray() const { return stray_; }

private:
    void feedByte(uint8_t b, uint32_t timeMs);
    void endSysex(uint32_t timeMs, bool withEnd);

    MidiReceiver& out_;
    uint8_t status_ = 0; // running status (0: none)
    uint8_t common_ = 0; // a system-common message waiting for its data
    uint8_t data_[2] = {0, 0};
    int have_ = 0;
    int need_ = 0;
    bool inSysex_ = false;
    bool sysexCut_ = false;
    size_t sysexLen_ = 0;
    std::array<uint8_t, kMidiSysexBufferSize> sysex_{};
    uint64_t truncated_ = 0;
    uint64_t stray_ = 0;
};

} // namespace vkplatform
