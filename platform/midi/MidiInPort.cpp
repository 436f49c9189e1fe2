/*
 * Picks the implementation by address kind: FIFOs and raw devices are read as byte streams, JACK
 * and ALSA ports go through RtMidi.
 */
#include "midi/MidiInPort.h"
#include "midi/MidiStreamInPort.h"
#include "midi/RtMidiInPort.h"

namespace vkplatform {

std::unique_ptr<MidiInPort> MidiInPort::Open(const MidiPortAddress& address, MidiReceiver& receiver,
                                             std::string* error) {
    switch (address.kind) {
    case MidiPortAddress::Fifo:
    case MidiPortAddress::Raw:
        return MidiStreamInPort::Open(address, receiver, error);
    case MidiPortAddress::Jack:
    case MidiPortAddress::Alsa:
        return RtMidiInPort::Open(address, receiver, error);
    }
    // Reached only when kind holds a value outside the enum, as each case returns.
    if (error) *error = "unknown MIDI port kind";
    return nullptr;
}

} // namespace vkplatform
