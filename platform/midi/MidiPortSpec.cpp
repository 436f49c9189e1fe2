/*
 * Fills in a port spec from prefixed text or from a device number, reporting failure by false and
 * an optional message. The numbered lookup prefers an environment variable, parsed like any other
 * text, and otherwise names an ALSA port by its index.
 */
#include "midi/MidiInPort.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vkplatform {

bool ParseMidiPortSpec(const std::string& text, MidiPortSpec* spec, std::string* error) {
    static const struct {
        const char* prefix;
        MidiPortSpec::Kind kind;
    } kinds[] = {{"fifo:", MidiPortSpec::Fifo},
                 {"raw:", MidiPortSpec::Raw},
                 {"jack:", MidiPortSpec::Jack},
                 {"alsa:", MidiPortSpec::Alsa}};
    for (const auto& k : kinds) {
        std::string p = k.prefix;
        // The prefix must match exactly, colon and lower case included, so "FIFO:/tmp/m" is
        // refused.
        if (text.compare(0, p.size(), p) != 0) continue;
        spec->kind = k.kind;
        spec->name = text.substr(p.size());
        if (spec->name.empty()) {
            // A bare "raw:" ends here; by then spec already holds the kind and an empty name.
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

bool MidiInDeviceSpec(int device, MidiPortSpec* spec, std::string* error) {
    if (device < 0) {
        if (error) *error = "no MIDI input device " + std::to_string(device);
        return false;
    }
    std::string var = "VK_MIDI_IN" + std::to_string(device);
    if (const char* v = std::getenv(var.c_str()); v && *v) {
        if (!ParseMidiPortSpec(v, spec, error)) {
            // Puts the variable in front of the parser's message, so the user can tell which
            // setting is wrong.
            if (error) *error = var + ": " + *error;
            return false;
        }
        return true;
    }
    struct stat st {};
    if (::stat("/dev/snd/seq", &st) != 0) {
        if (error)
            *error = "no MIDI input device " + std::to_string(device) + ": " + var +
                     " is not set and there is no ALSA sequencer";
        return false;
    }
    spec->kind = MidiPortSpec::Alsa;
    // The # marks an index instead of a CLIENT:PORT name: device 2 becomes "#2".
    spec->name = "#" + std::to_string(device); // the device-th port RtMidi lists
    return true;
}

} // namespace vkplatform
