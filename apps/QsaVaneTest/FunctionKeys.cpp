/*
 * Carries out the function keys of the test program: FunctionKeyMenu looks a key code up in one
 * table and runs the handler found there. A handler gets a Key, which ties the test state to the
 * source being worked on; it sends wave or MIDI commands to the server, updates the state and
 * shows a message. The loop mask and the source noted in each wave are shared between the wave
 * keys, the ping-pong tick and FollowSourceWave, which moves the selection to fit a source. The
 * help texts come from a second table, kept by hand in the order of the keys.
 */
#include "FunctionKeys.h"

#include "PresetNames.h"
#include "Screens.h"

#include <algorithm>
#include <vector>

namespace qvt {
namespace {

constexpr unsigned char kEnd = 0xFD; // ends a byte sequence for the server
constexpr int kDisabled = -5;        // the unit's interrupts are disabled
// Message types for qsa_msg_midi, followed by the controller numbers that the MIDI standard gives
// to pan and to all notes off.
constexpr int kNoteOff = 0, kNoteOn = 1, kController = 3, kProgram = 4;
constexpr int kPan = 10, kAllNotesOff = 123;
const char* const kSynthPresets = "c:\\windows\\system\\pro1xr.mpp";
const char* const kGeneralPresets = "c:\\windows\\system\\genmidi.mpp";

// Lives for one key press and refers to the caller's state, so whatever a handler changes through
// it lasts.
struct Key {
    TestState& t;
    int source;
    // Sources work in pairs, an even one and the odd one after it: 5 gives 4, and messages then
    // name 4 and 5.
    int even() const { return source & ~1; }
    Settings& s() { return t.s; }
    MidiState& m() { return t.midi; }
    void say(const std::string& text) { ShowMessage(t, text); }
    void setLoop(bool on) {
        // A source outside the mask would make the shift below undefined, so it is ignored.
        if (source < 0 || source >= kMaxSources) return;
        if (on)
            t.s.LoopMask() |= 1 << source;
        else
            t.s.LoopMask() &= ~(1 << source);
    }
    int midi(int type, int channel, int a, int b) {
        return qsa_msg_midi(source, type, channel, a, b);
    }
};

// Wraps each value in a system exclusive message of its own, 7 bytes from 0xF0 to 0xF7. The 19
// values of the demo thus become 133 bytes, before send adds the end mark.
std::vector<unsigned char> sysex19(const std::vector<unsigned char>& values) {
    std::vector<unsigned char> b;
    for (unsigned char v : values) b.insert(b.end(), {0xF0, 0x18, 0x04, 0x00, 0x19, v, 0xF7});
    return b;
}
// the values of the demo's 19 messages: lead values, sixteen times one value, end values
std::vector<unsigned char> demoValues(std::initializer_list<unsigned char> lead, unsigned char v,
                                      std::initializer_list<unsigned char> last) {
    std::vector<unsigned char> values(lead);
    values.insert(values.end(), 16, v);
    values.insert(values.end(), last);
    return values;
}
// Takes the bytes by value because the end mark is added to them. No length goes along with the
// pointer, so the mark must be there.
int send(int source, std::vector<unsigned char> bytes) {
    bytes.push_back(kEnd);
    return qsa_send_midi(source, bytes.data());
}

// Only 1 counts as success; 0 is reported as an error like the other codes.
void waveResult(Key& k, int r, const std::string& success) {
    if (r == kDisabled)
        k.say(Format("  Vane #%d interrupts disabled.", k.source / 2));
    else if (r == 1)
        k.say(success);
    else
        k.say(Format("  WaveCTRL error %d.", r));
}

const char* const kNoWaves = "No wavefiles are loaded.";

void loopOrStop(Key& k) {
    Wave* w = k.s().waves.Selected();
    if (!w) return k.say(kNoWaves);
    const bool looping = k.s().Looping(k.source);
    // The same key starts or ends the loop, depending on the source's bit in the loop mask:
    // command 3 when it is set, 6 when it is clear.
    const int r = qsa_ctrl_wave(k.source, w->handle, looping ? 3 : 6, nullptr);
    waveResult(k, r,
               Format("  Waveform %s %s for source %d.", looping ? "ENDING" : "LOOPING",
                      WaveRing::Name(w), k.source));
    // The mask and the wave's source change only when the server agreed, so a refused command
    // leaves the next press to try the same thing again.
    if (r == 1) {
        k.setLoop(!looping);
        w->source = k.source;
    }
}

void stop(Key& k) {
    Wave* w = k.s().waves.Selected();
    // With no wave selected the result is 0, which returns below before w is used for its name.
    const int r = w ? qsa_ctrl_wave(k.source, w->handle, 7, nullptr) : 0;
    if (r < 1) return k.say("No waveforms are playing.");
    k.setLoop(false);
    k.say(Format("  Waveform %s stopped for source %d.", WaveRing::Name(w), k.source));
}

void playOnce(Key& k) {
    Wave* w = k.s().waves.Selected();
    if (!w) return k.say(kNoWaves);
    const int r = qsa_ctrl_wave(k.source, w->handle, 5, nullptr);
    waveResult(k, r, Format("  Waveform %s playing for source %d.", WaveRing::Name(w), k.source));
    if (r == 1) {
        k.setLoop(true);
        w->source = k.source;
    }
}

void selectNext(Key& k) {
    WaveRing& ring = k.s().waves;
    if (ring.Empty()) return k.say(kNoWaves);
    if (ring.Size() == 1) return k.say("No alternate waveform linked.");
    // Moves the selection only; nothing is sent, so what is playing goes on.
    ring.Select(ring.Next(ring.SelectedIndex()));
    k.say(Format("  Waveform %s selected.", WaveRing::Name(ring.Selected())));
}

void demo(Key& k) {
    // Both bits of the pair: for source 3 the even source is 2 and the mask is 3 << 2 = 12. Either
    // source of a pair can therefore stop a demo that the other one started.
    const int pair = 3 << k.even();
    if (k.m().demoMask & (1 << k.source)) {
        send(k.source, sysex19(demoValues({0x02, 0x04}, 0x03, {0x00})));
        k.m().demoMask &= ~pair;
        k.say(Format("  Proteus MIDI demo %s for sources %d and %d.", "STOPPED", k.even(),
                     k.even() + 1));
        return;
    }
    // The single setup message goes out before the 19 values of the demo.
    send(k.source, {0xF0, 0x18, 0x04, 0x00, 0x14, 0x7F, 0xF7});
    send(k.source, sysex19(demoValues({0x00}, 0x05, {0x04, 0x02})));
    k.m().demoMask |= pair;
    k.say(
        Format("  Proteus MIDI demo %s for sources %d and %d.", "STARTED", k.even(), k.even() + 1));
}

void pingPongSwitch(Key& k) {
    // With no waves loaded the key can only switch off, whatever the state was.
    if (k.s().waves.Empty() || k.s().PingPong()) {
        k.s().PingPong() = 0;
        k.t.screen.pingPongWave = nullptr;
        return k.say("  Waveform ping-pong disabled.");
    }
    k.s().PingPong() = 1;
    k.t.screen.pingPongSource = k.source;
    // Null makes the next tick begin with the wave selected at that time.
    k.t.screen.pingPongWave = nullptr;
    k.say(Format("  Cycled waveforms will ping-pong between sources %d and %d.", k.even(),
                 k.even() + 1));
}

// Called again and again through the menu table. While the current wave answers command 8 with
// anything but 0, nothing happens; on 0 the next wave in the ring that also answers 0 is started
// on the other source of the pair. At most one wave is started per call.
void pingPongTick(Key& k) {
    WaveRing& ring = k.s().waves;
    if (ring.Empty() || !k.s().PingPong()) return;
    ScreenState& sc = k.t.screen;
    size_t at = ring.SelectedIndex();
    bool found = false;
    // The wave is remembered by handle and looked up again each time. If it is no longer in the
    // ring, the selected wave takes its place.
    for (size_t i = 0; i < ring.Size() && sc.pingPongWave; ++i)
        if (ring.At(i).handle == sc.pingPongWave) at = i, found = true;
    if (!found) sc.pingPongWave = ring.At(at).handle;
    if (qsa_ctrl_wave(sc.pingPongSource, sc.pingPongWave, 8, nullptr) != 0) return;
    // Goes once round the ring and stops on returning to the current wave, so if no other wave
    // answers 0 the state stays as it is.
    for (size_t i = ring.Next(at); i != at; i = ring.Next(i)) {
        Wave& w = ring.At(i);
        if (qsa_ctrl_wave(sc.pingPongSource, w.handle, 8, nullptr) != 0) continue;
        sc.pingPongWave = w.handle;
        // Swaps within the pair: 5 becomes 4, and 4 becomes 5.
        sc.pingPongSource = (sc.pingPongSource & 1) ? sc.pingPongSource - 1 : sc.pingPongSource + 1;
        // A failed start ends the ping-pong, so later ticks do not keep repeating the failure.
        if (qsa_ctrl_wave(sc.pingPongSource, w.handle, 5, nullptr) < 1) {
            k.s().PingPong() = 0;
            sc.pingPongWave = nullptr;
        } else {
            w.source = sc.pingPongSource;
        }
        return;
    }
}

std::string presetLabel(const MidiState& m) {
    return PresetName(m.synthTable, m.bank, m.preset);
}

void noteOn(Key& k) {
    k.midi(kNoteOn, k.m().channel, MidiNote(k.m()), k.m().velocity);
}
void noteOff(Key& k) {
    k.midi(kNoteOff, k.m().channel, MidiNote(k.m()), k.m().velocity);
}
void programChange(Key& k) {
    // Bank and preset form one program number from 0: bank 1, preset 5 is sent as 69. Messages and
    // lists show it counted from 1, as 70.
    k.midi(kProgram, k.m().channel, k.m().bank * 64 + k.m().preset, 0);
}

// Goes to the opposite end rather than taking a remainder, which suits the steps of one used here:
// channel 16 becomes 0, and -1 becomes 15.
int wrap(int v, int lo, int hi) {
    return v > hi ? lo : v < lo ? hi : v;
}

void presetMessage(Key& k) {
    k.say(Format("%8s %4d. %-20s", k.m().synthTable ? "PRO1/XR" : "GenMIDI",
                 k.m().bank * 64 + k.m().preset + 1, presetLabel(k.m()).c_str()));
}

void noteStep(Key& k, int step) {
    MidiState& m = k.m();
    m.note += step;
    // Passing the last note carries into the octave: note 11 in octave 4 steps up to note 0 in
    // octave 5. From the top of octave 10 it goes on at octave 0.
    if (m.note > 11) m.note = 0, m.octave = wrap(m.octave + 1, 0, 10);
    if (m.note < 0) m.note = 11, m.octave = wrap(m.octave - 1, 0, 10);
    k.say(Format(" MIDI note = %s.  ", kNoteNames[m.note]));
}

void octaveStep(Key& k, int step) {
    MidiState& m = k.m();
    const int before = m.octave;
    m.octave = wrap(m.octave + step, 0, 10);
    if (step > 0 && before == 4 && m.octave == 5)
        k.say(" MIDI octave = MID");
    else if (step < 0 && before == 6 && m.octave == 5)
        k.say(" MIDI octave = MID.  ");
    else
        k.say(Format(" MIDI octave = %d.  ", 5 - m.octave));
}

void loadPresets(Key& k, bool synth) {
    // Shown before the call below, as the user may have to wait for that call to return.
    ShowMessage2(k.t, synth ? "  Loading Proteus1/XR presets ... wait 20 seconds."
                            : "  Loading General MIDI presets ... wait 20 seconds.");
    // The result is kept because the key that changes the bank does nothing while it is 0.
    k.m().presetsLoaded = qsa_set_midi(k.source, 3, synth ? kSynthPresets : kGeneralPresets);
    k.m().synthTable = synth;
    k.say(Format(synth ? "  Proteus1/XR presets selected for sources %d and %d."
                       : "  General MIDI presets selected for sources %d and %d.",
                 k.even(), k.even() + 1));
}

// The handlers are plain function pointers, so the lambdas in the table cannot capture; what they
// need comes through Key.
struct Entry {
    int code;
    bool midi; // acts only when MIDI is available
    void (*act)(Key&);
};

// Codes are the F1 code of each modifier plus an offset, so kF1 + 1 is F2.
const Entry kMenu[] = {
    // the tables stay up as a screen until the next key
    {kF1, false,
     [](Key& k) {
         CloseScreen(k.t);
         OpenScreen(k.t);
         Print(k.t, KeyTable(k.m().available));
     }},
    {kShiftF1, false,
     [](Key& k) {
         CloseScreen(k.t);
         // The entry is not marked as MIDI so that the key still closes an open screen when there
         // is no MIDI.
         if (!k.m().available) return;
         OpenScreen(k.t);
         Print(k.t, PresetList(k.m()));
     }},
    {kF1 + 1, false, loopOrStop},
    {kShiftF1 + 1, false, stop},
    {kCtrlF1 + 1, false, playOnce},
    {kAltF1 + 1, false, selectNext},
    {kF1 + 2, true, demo},
    {kCtrlF1 + 2, false, pingPongSwitch},
    {kF1 + 3, true,
     [](Key& k) {
         // The old note is released before the program changes, then struck again, so that it
         // sounds with the new preset.
         noteOff(k);
         programChange(k);
         noteOn(k);
         k.say(Format(" Playing %4d. %-20s", k.m().bank * 64 + k.m().preset + 1,
                      presetLabel(k.m()).c_str()));
     }},
    {kShiftF1 + 3, true,
     [](Key& k) {
         programChange(k);
         k.say(Format(" Proteus Preset %s set to channel %d.", presetLabel(k.m()).c_str(),
                      k.m().channel));
     }},
    {kCtrlF1 + 3, true,
     [](Key& k) {
         k.midi(kController, 0, kPan, 127);
         k.say(" Panned Right.");
     }},
    {kAltF1 + 3, true,
     [](Key& k) {
         k.midi(kController, 0, kPan, 0);
         k.say(" Panned Left.");
     }},
    {kF1 + 4, true,
     [](Key& k) {
         noteOn(k);
         k.say(" *MIDI*");
     }},
    {kShiftF1 + 4, true,
     [](Key& k) {
         noteOff(k);
         k.say(Format("%30s", ""));
     }},
    {kAltF1 + 4, true,
     [](Key& k) {
         k.m().velocity = k.m().velocity + 1 > 127 ? 0 : k.m().velocity + 1;
         k.say(Format(" MIDI velocity = %d.  ", k.m().velocity));
     }},
    {kCtrlF1 + 4, true,
     [](Key& k) {
         k.m().velocity = k.m().velocity - 1 < 0 ? 127 : k.m().velocity - 1;
         k.say(Format(" MIDI velocity = %d.  ", k.m().velocity));
     }},
    {kF1 + 5, true, [](Key& k) { noteStep(k, 1); }},
    {kShiftF1 + 5, true, [](Key& k) { noteStep(k, -1); }},
    {kAltF1 + 5, true, [](Key& k) { octaveStep(k, 1); }},
    {kCtrlF1 + 5, true, [](Key& k) { octaveStep(k, -1); }},
    {kF1 + 6, true,
     [](Key& k) {
         k.m().channel = wrap(k.m().channel + 1, 0, 15);
         k.say(Format(" MIDI channel = %d.  ", k.m().channel));
     }},
    {kShiftF1 + 6, true,
     [](Key& k) {
         k.m().channel = wrap(k.m().channel - 1, 0, 15);
         k.say(Format(" MIDI channel = %d.  ", k.m().channel));
     }},
    {kF1 + 7, true,
     [](Key& k) {
         k.m().preset = wrap(k.m().preset + 1, 0, 63);
         presetMessage(k);
     }},
    {kShiftF1 + 7, true,
     [](Key& k) {
         k.m().preset = wrap(k.m().preset - 1, 0, 63);
         presetMessage(k);
     }},
    {kAltF1 + 7, true, [](Key& k) { k.m().preset = 0; }},
    {kCtrlF1 + 7, true,
     [](Key& k) {
         if (!k.m().presetsLoaded) return;
         // Flips between banks 0 and 1, which keeps program numbers within 0 to 127.
         k.m().bank ^= 1;
         k.say(Format("  Proteus preset bank %d selected.", k.m().bank));
     }},
    {kF1 + 8, true,
     [](Key& k) {
         qsa_set_midi(k.source, 0, nullptr);
         k.m().presetsLoaded = 0;
         // Has to go back together with presetsLoaded: with that at 0 the bank key is dead and
         // could not leave bank 1.
         k.m().bank = 0;
         k.m().synthTable = true;
         k.say(Format("  Proteus reset for sources %d and %d.", k.even(), k.even() + 1));
     }},
    {kShiftF1 + 8, true,
     [](Key& k) {
         k.midi(kController, k.m().channel, kAllNotesOff, 0);
         k.say(Format("%30s", ""));
     }},
    {kAltF1 + 8, true,
     [](Key& k) {
         std::vector<unsigned char> pan;
         // Each round adds two pan messages, 48 bytes in all. For n = 2 they are B2 0A 00 and BA
         // 0A 7F: channel 2 to the left, channel 10 to the right.
         for (unsigned char n = 0; n < 8; ++n)
             pan.insert(pan.end(), {uint8_t(0xB0 + n), 0x0A, 0x00, uint8_t(0xB8 + n), 0x0A, 0x7F});
         send(k.source, pan);
         k.say("  Proteus MIDI channels 0-7 panned left, 8-15 panned right.");
     }},
    {kF1 + 9, true,
     [](Key& k) {
         qsa_set_midi(k.source, 1, nullptr);
         k.say(Format("  Internal MIDI input selected for sources %d and %d.", k.even(),
                      k.even() + 1));
     }},
    {kShiftF1 + 9, true,
     [](Key& k) {
         qsa_set_midi(k.source, 2, nullptr);
         k.say(Format("  External MIDI input selected for sources %d and %d.", k.even(),
                      k.even() + 1));
     }},
    {kCtrlF1 + 9, true, [](Key& k) { loadPresets(k, true); }},
    {kAltF1 + 9, true, [](Key& k) { loadPresets(k, false); }},
    {kPingPongTick, false, pingPongTick},
};

struct TableRow {
    const char* description;
    const char* plain;
    const char* shift;
    const char* alt;
    const char* ctrl;
};
constexpr const char* kDash = "   -";
// A row's place gives its key number in KeyTable, so the rows must stay in the order F1 to F10.
// The first three are also shown when there is no MIDI.
constexpr TableRow kKeyRows[] = {
    {"Help", "MIDI KeyMap", "PresetList", kDash, kDash},
    {"WaveForm", "Loop/Stop", "Stop", "Select", "Play"},
    {"Proteus Demo", "Start/Stop", kDash, kDash, "PingPong"},
    {"Key Patch", "Patch/Play", "SetInstr", kDash, kDash},
    {"Key Message", "Press", "Release", "Harder", "Softer"},
    {"Key Note", "SelectUP", "SelectDN", "OctaveUP", "OctaveDN"},
    {"MIDI Chnl", "SelectUP", "SelectDN", kDash, kDash},
    {"Proteus Instr", "SelectUP", "SelectDN", "ZeroPreset", "CycleBank"},
    {"MIDI Control", "Prot Reset", "Chnl Off", "Pan Chnls", kDash},
    {"MIDI Setup", "Internal", "External", "GenMIDI", "PRO1/XR"},
};

} // namespace

// Octave 5, note 0 gives 60, middle C. Octave 10 runs past the MIDI range, so its note 11, 131, is
// held at 127.
int MidiNote(const MidiState& m) {
    return std::clamp(m.note + m.octave * 12, 0, 127);
}

std::string KeyTable(bool midi) {
    std::string o = Format("\n\nVane 3D Waveform%s Test functions:", midi ? " & MIDI" : "");
    o += Format("\n\n %-22s%-14s%-14s%-14s%-14s", "_Description_", "___<Func>___", "___<Shft>___",
                "___<Alt>____", "___<Ctrl>___");
    const int rows = midi ? 10 : 3;
    for (int k = 0; k < rows; ++k) {
        // A copy, because the texts are changed below for the case without MIDI while the table is
        // constant.
        TableRow r = kKeyRows[k];
        if (!midi && k == 0) r.plain = "Help", r.shift = kDash;
        if (!midi && k == 2) r.description = "Effects";
        // The extra blank after one-digit keys keeps the columns in line with F10.
        o += Format("\n  %-16s<F%d>%s %-14s%-14s%-14s%-13s", r.description, k + 1, k < 9 ? " " : "",
                    r.plain, r.shift, r.alt, r.ctrl);
    }
    return o + "\n\n";
}

std::string PresetList(const MidiState& m) {
    std::string o =
        Format("\n\nProteus%s Instrument Presets:", m.synthTable ? "/1 XR" : " General MIDI");
    for (int k = 0; k < 64; ++k) {
        // Three presets to a line make 22 lines for the 64 of a bank. Bank 1 starts at number 65.
        if (k % 3 == 0) o += "\n  ";
        o += Format("%3d. %-20s", m.bank * 64 + k + 1, PresetName(m.synthTable, m.bank, k).c_str());
    }
    return o + "\n\n";
}

bool FunctionKeyMenu(TestState& t, int code, int source) {
    for (const Entry& e : kMenu) {
        if (e.code != code) continue;
        Key k{t, source};
        // A MIDI key without MIDI does nothing but still counts as handled; false is returned only
        // for a code that is not in the table.
        if (!e.midi || t.midi.available) e.act(k);
        return true;
    }
    return false;
}

void FollowSourceWave(TestState& t, int source) {
    WaveRing& ring = t.s.waves;
    if (ring.Empty()) return;
    const size_t start = ring.SelectedIndex();
    size_t i = start;
    do {
        const Wave& w = ring.At(i);
        // A wave fits when it was last used on this source, or when it has no source yet and this
        // source is not looping.
        if (w.source == source || (w.source == -1 && !t.s.Looping(source))) {
            // If the wave already selected fits, it stays and no message appears.
            if (i != start) {
                ring.Select(i);
                ShowMessage(t, Format("  %s %s src[%d].", WaveRing::Name(&w),
                                      t.s.Looping(source) ? "looping on" : "selected for", source));
            }
            return;
        }
        i = ring.Next(i);
    } while (i != start);
}

} // namespace qvt
