// The messages a MIDI input puts on its queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum MidiKind { kMidiNormal = 1, kMidiSysex = 2, kMidiFloatArray = 3 };

class MidiBase {
public:
    virtual ~MidiBase() = default;
    int kind;
    int time; // the device's time stamp in milliseconds

protected:
    MidiBase(int k, int t) : kind(k), time(t) {}
};

class MidiNormalMessage : public MidiBase {
public:
    explicit MidiNormalMessage(int t) : MidiBase(kMidiNormal, t) {}
};

class MidiSysexMessage : public MidiBase {
public:
    static constexpr int kCapacity = 1024;
    MidiSysexMessage(int t, uint8_t idByte) : MidiBase(kMidiSysex, t), id(idByte) {}
    uint8_t id;     // the byte after 0xF0
    int length = 0; // bytes in data
    int capacity = kCapacity;
    uint8_t data[kCapacity] = {};
};

class MidiFloatArrayMessage : public MidiBase {
public:
    static constexpr uint8_t kMissing = 0x80; // a raw byte not yet received
    explicit MidiFloatArrayMessage(int n)
        : MidiBase(kMidiFloatArray, 0), values(size_t(n), 0.0f), raw(size_t(n) * 4, kMissing),
          len(n) {}
    std::vector<float> values;
    std::vector<uint8_t> raw; // four 7-bit bytes per component
    int channel = -1;
    int attributeId = -1;
    int len;
    bool complete = false;
};
