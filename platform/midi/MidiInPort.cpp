#include "midi/MidiInPort.h"
#include "midi/MidiStreamInPort.h"
#include "midi/RtMidiInPort.h"

namespace vkplatform {

std::unique_ptr<MidiInPort> MidiInPort::Open(const MidiPortSpec& spec, MidiReceiver& receiver,
                                             std::string* error) {
    switch (spec.kind) {
    case MidiPortSpec::Fifo:
    case MidiPortSpec::Raw:
        return MidiStreamInPort::Open(spec, receiver, error);
    case MidiPortSpec::Jack:
    case MidiPortSpec::Alsa:
        return RtMidiInPort::Open(spec, receiver, error);
    }
    if (error) *error = "unknown MIDI port kind";
    return nullptr;
}

} // namespace vkplatform
