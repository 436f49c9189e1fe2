// A MIDI input port: a FIFO or raw MIDI device read through our own parser, or a JACK MIDI or
// ALSA sequencer port through RtMidi. Every message reaches the receiver on one delivery thread
// of the port's own, never on the sound server's thread.
#pragma once

#include "midi/MidiReceiver.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vkplatform {

struct MidiPortAddress {
    enum Kind { Fifo, Raw, Jack, Alsa };
    Kind kind = Fifo;
    std::string name; // path, JACK port name, or ALSA "CLIENT:PORT"
};

// Reads "fifo:PATH", "raw:DEVICE", "jack:PORT" or "alsa:CLIENT:PORT".
bool ParseMidiPortAddress(const std::string& text, MidiPortAddress* address, std::string* error);

// Input device n: the setting VK_MIDI_IN<n> when it is set, else the n-th ALSA sequencer input
// port (counted from 0) when the machine has a sequencer.
bool MidiInDeviceAddress(int device, MidiPortAddress* address, std::string* error);

class MidiInPort {
public:
    virtual ~MidiInPort() = default;
    // Opens the port; nothing is delivered before Start. The receiver must outlive the port.
    static std::unique_ptr<MidiInPort> Open(const MidiPortAddress& address, MidiReceiver& receiver,
                                            std::string* error);

    // Starts delivery; time stamps count milliseconds from here.
    virtual bool Start(std::string* error) = 0;
    // Stops delivery and waits until no receiver call runs. Not to be called from a receiver.
    virtual void Stop() = 0;
    // True on the delivery thread, where Stop cannot wait for it.
    virtual bool OnDeliveryThread() const = 0;
    // Messages lost before delivery (a full hand-over ring), and system-exclusive messages cut.
    virtual uint64_t Dropped() const = 0;
    virtual uint64_t Truncated() const = 0;
};

} // namespace vkplatform
