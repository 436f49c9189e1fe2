/*
 * Turns text or a device number into a port address without opening anything. A device number is
 * looked up in the environment first, and that text goes through the same parser as any other;
 * only without it does the number stand for an ALSA port.
 */
#include "midi/MidiInPort.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vkplatform {

bool ParseMidiPortAddress(const std::string& text, MidiPortAddress* address, std::string* error) {
    static const struct {
        const char* prefix;
        MidiPortAddress::Kind kind;
    } kinds[] = {{"fifo:", MidiPortAddress::Fifo},
                 {"raw:", MidiPortAddress::Raw},
                 {"jack:", MidiPortAddress::Jack},
                 {"alsa:", MidiPortAddress::Alsa}};
    for (const auto& k : kinds) {
        std::string p = k.prefix;
        if (text.compare(0, p.size(), p) != 0) continue;
        address->kind = k.kind;
        // Only the prefix is removed, so "alsa:20:0" gives the name "20:0".
        address->name = text.substr(p.size());
        if (address->name.empty()) {
            if (error) *error = "MIDI port \"" + text + "\" names nothing";
            return false;
        }
        return true;
    }
    if (error)
        *error = "MIDI port \"" + text +
                 "\" is none of fifo:PATH, raw:DEVICE, jack:PORT, alsa:CLIENT:PORT";
    return false;
}

bool MidiInDeviceAddress(int device, MidiPortAddress* address, std::string* error) {
    if (device < 0) {
        if (error) *error = "no MIDI input device " + std::to_string(device);
        return false;
    }
    std::string var = "VK_MIDI_IN" + std::to_string(device);
    // A variable that is set but empty counts as not set.
    if (const char* v = std::getenv(var.c_str()); v && *v) {
        // A malformed setting is an error, not a reason to fall back to ALSA.
        if (!ParseMidiPortAddress(v, address, error)) {
            if (error) *error = var + ": " + *error;
            return false;
        }
        return true;
    }
    struct stat st {};
    // This only shows that a sequencer exists; whether it has that many ports is not checked here.
    if (::stat("/dev/snd/seq", &st) != 0) {
        if (error)
            *error = "no MIDI input device " + std::to_string(device) + ": " + var +
                     " is not set and there is no ALSA sequencer";
        return false;
    }
    address->kind = MidiPortAddress::Alsa;
    address->name = "#" + std::to_string(device); // the device-th port RtMidi lists
    return true;
}

} // namespace vkplatform
