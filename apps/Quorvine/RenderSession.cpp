/*
 * Drives one document's playback on the rendering server. Start closes whatever was open, opens
 * the listeners, sets up the sources while audio is held and then releases them together; Stop
 * closes the waves and the server connection. Slots keep a copy of each source as last sent, which
 * lets UpdatePlaying decide whether an edit can be applied in place, and lets Restart and
 * SetListeners play the same sources again. Mode setters store their value first and reach the
 * server only when there is something to change there. TrackerUpdate, limited by Due, moves the
 * listeners.
 */
#include "RenderSession.h"

#include "Prompter.h"
#include "QsaVaneSelectInterface.h"
#include "QsaVaneUni.h"
#include "Template.h"
#include "UiLoop.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <thread>

namespace quorvine {

namespace {

// Searched by exact code, so a code without a row, such as -6, gets kInitFailureOther.
const struct {
    int rc;
    const char* text;
} kInitFailures[] = {
    {0, "Port failed to open.\nCheck to see if another program is using it."},
    {-1000, "Port failed to open.\nCheck to see if another program is using it."},
    {-1, "Server memory allocation error"},
    {-2, "Number of sources unsupported"},
    {-3, "AHM failed to load"},
    {-4, "Driver specification is invalid or unsupported"},
    {-5, "Listener id or driver id is invalid"},
    {-7, "Requested sample rate is invalid"},
    {-8, "Audio driver initialization failed."},
};
const char* const kInitFailureOther =
    "Failed to initialize an Velkor3D server! \nPlease CHECK: \n    * Connections\n    * Server "
    "Status - The server should be running.";

// Given to both init and close as their first argument, so the two must keep using the same value.
constexpr int kAutomaticRate = 12;

// The part of a wave name before its last full stop.
std::string Stem(const std::string& name) {
    // Cuts at the last full stop only: "steps.left.wav" gives "steps.left", and a name without one
    // comes back whole.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

std::string ListenerInitFailureText(int rc) {
    for (const auto& f : kInitFailures)
        if (f.rc == rc) return f.text;
    return kInitFailureOther;
}

RenderSession::RenderSession(QsaVaneSelectInterface& server, const vk::MonotonicClock& clock)
    : select_(server), clock_(clock) {
    const int64_t frequency = clock_.Frequency();
    // A clock without a frequency gives a period of zero instead of a division by zero.
    period_ = frequency > 0 ? 1.0 / double(frequency) : 0.0;
    clock_.Read(last_);
    sleep_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

RenderSession::~RenderSession() {
    Stop(); // the wave handles are the library's until they are closed
}

QsaVaneUni& RenderSession::server() {
    return *select_;
}

// Tries the installed callback first, then a message box if this thread has a UI loop, and
// otherwise writes to standard error. With nobody to ask, a Yes/No question is answered No, so
// startSource gives up on a wave that did not open.
int RenderSession::prompt(const std::string& text, const std::string& caption, unsigned type) {
    if (prompt_) return prompt_(text, caption, type);
    if (vkui::UiLoop::Current()) return vkui::MessageBox(nullptr, text, caption, type);
    std::cerr << caption << ": " << text << std::endl;
    return type == vkui::BoxYesNo ? vkui::IdNo : vkui::IdOk;
}

void RenderSession::stopServer() {
    // The waves are closed while the slots still hold their handles, before the slots are dropped
    // and the server is closed.
    for (Slot& s : slots_) server().close_wave(s.wave);
    slots_.clear();
    server().close_all();
    contacted_ = false;
}

bool RenderSession::Stop() {
    // An idle session holds nothing on the server: it is not contacted.
    if (contacted_ || !slots_.empty()) stopServer();
    playing_ = paused_ = initialised_ = false;
    return true;
}

bool RenderSession::initListeners(int units, int sourceCount) {
    for (const ListenerEntry& l : listeners_) {
        sleep_(200);
        // Set before init, so that the Stop on the failure path below reaches the server even when
        // the first listener fails.
        contacted_ = true;
        const int rc = server().init(kAutomaticRate, l.head, sourceCount, units);
        // Success is 1 or more; 0 is a failure too and has its own text. After -1000 the listener
        // is not closed on its own, but Stop still closes everything.
        if (rc < 1) {
            if (rc != -1000) {
                initialised_ = false;
                server().close(kAutomaticRate, l.head);
            }
            prompt(ListenerInitFailureText(rc), "Quorvine", vkui::BoxOk);
            Stop();
            return false;
        }
        float value = 20.0f;
        server().define_head(l.head, 24, 1, &value);
        server().define_head(l.head, 25, 6, nullptr);
        server().define_head(l.head, 28, 4, nullptr);
        units_ = units;
        value = l.gain;
        server().define_head(l.head, 11, 1, &value);
        server().locate_head(l.head, l.pose);
    }
    return true;
}

bool RenderSession::startSource(const SourceRecord& r) {
    Slot slot{r, nullptr};
    float pose[6] = {};
    r.GetRectangular(pose);
    server().locate_source(r.id, pose);
    // A disabled source is still placed on the server, only at -120 dB, so enabling it later takes
    // a gain change and not a restart.
    server().amplfy_source(r.id, r.enabled ? r.gain : -120.0f);
    if (r.live) {
        server().select_source(r.id, r.channelNumber);
    } else {
        QsaWaveOpenDesc desc{};
        desc.channel = r.fileChannel;
        desc.persistent = 0;
        desc.interpolator_quality = -1;
        // Streaming is fixed when the wave is opened, which is why SetStreaming has to restart a
        // playing session.
        desc.memory = streaming_ ? 0 : 1;
        desc.memory_sample_type = 0;
        desc.memory_interpolator_quality = -1;
        desc.memory_sample_rate = 0.0f;
        desc.memory_loop_count = 0;
        desc.memory_loop_start_us = 0;
        desc.memory_loop_end_us = INT64_MAX;
        slot.wave = server().open_wave_ex(r.name.c_str(), &desc, int(sizeof desc));
        // The plain open is a second chance for a wave the extended call did not take; the user is
        // asked only after both fail.
        if (!slot.wave) slot.wave = server().open_wave(r.name.c_str(), 0);
        // Yes keeps the source with a null wave, so later sources keep their slot positions. No
        // makes Start stop the whole session.
        if (!slot.wave &&
            prompt("Unable to load wavefile \"" + r.name + "\"\nPlay without the wavefile?",
                   "Error", vkui::BoxYesNo) != vkui::IdYes)
            return false;
        if (slot.wave && server().ctrl_wave(r.id, slot.wave, looping_ ? 6 : 4, nullptr) != 1)
            prompt("Unable to issue play command on \"" + r.name + "\"", "Error", vkui::BoxOk);
    }
    slots_.push_back(slot);
    return true;
}

// An empty source list succeeds without playing anything. On failure the session is left stopped,
// with the waves opened so far closed through their slots.
bool RenderSession::Start(const void* owner, int units, const std::vector<SourceRecord>& sources) {
    Stop();
    if (sources.empty()) return true;
    if (!initListeners(units, int(sources.size()))) return false;
    // Must come before SetPropagation and SetAbsoluteDelay, which only store their value while
    // this is false.
    initialised_ = true;
    contacted_ = true;
    server().define_source(-1, 17, 1, nullptr);
    propagation_ = 0;
    // Each start, including one from Restart, begins with propagation off.
    SetPropagation(0);
    // Held until every source is placed and its wave has been told to play, so that they are heard
    // together.
    server().hold_audio(1);
    for (const SourceRecord& r : sources)
        if (!startSource(r)) {
            Stop();
            return false;
        }
    SetAbsoluteDelay(absoluteDelay_);
    server().update_audio();
    server().hold_audio(0);
    owner_ = owner;
    playing_ = true;
    paused_ = false;
    return true;
}

// False when nothing is playing; a repeated request succeeds without a server call.
bool RenderSession::SetPause(bool hold) {
    if (!playing_) return false;
    if (hold != paused_) {
        server().hold_audio(hold ? 1 : 0);
        paused_ = hold;
    }
    return true;
}

bool RenderSession::Rewind() {
    server().hold_audio(1);
    const int start = 0;
    for (const Slot& s : slots_)
        if (server().ctrl_wave(s.record.id, s.wave, 1, &start) == 0) {
            Stop();
            return false;
        }
    // A paused session stays held, so the rewound waves are heard only once SetPause(false)
    // releases them.
    if (!paused_) server().hold_audio(0);
    return true;
}

void RenderSession::SetLooping(bool on) {
    looping_ = on;
    if (!playing_) return;
    // Live sources, and sources played without their wave, have no handle to loop.
    for (const Slot& s : slots_)
        if (s.wave) server().ctrl_wave(s.record.id, s.wave, looping_ ? 6 : 3, nullptr);
}

void RenderSession::SetStreaming(bool on) {
    streaming_ = on;
    Restart();
}

void RenderSession::SetAbsoluteDelay(bool on) {
    absoluteDelay_ = on;
    // Before initialisation the choice is only remembered; Start calls this again with the stored
    // value.
    if (!initialised_) return;
    float one = 1.0f;
    int two = 2, mode = on ? 2 : 1;
    server().define_source(-1, 11, 1, &one);
    server().define_source(-1, 17, 1, &two);
    server().define_source(-1, 12, 1, &mode);
}

void RenderSession::SetPropagation(int propagation) {
    propagation_ = propagation;
    if (!initialised_) return;
    QsaVaneUni& s = server();
    const ServerAddress address = s.MakeAddress4(0);
    const bool on = propagation != 0;
    float absorption = on ? 0.8f : 0.0f;
    // Two metres in document units, for example 6.56 for feet. Index 4 and anything outside 0..3
    // count as metres here, unlike in MetersInUnits, where unknown units count as inches.
    float distance =
        on ? float(2.0 * MetersInUnits(units_ >= 0 && units_ <= 3 ? units_ : UnitMeters)) : 0.0f;
    float factor = on ? 1.5f : 0.0f;
    s.define_medium(0, 0, 1, &absorption);
    s.define_medium(0, 1, 1, &distance);
    s.define_source(-1, 22, 1, &factor);
    s.SetFlag(address, 6, on);
    s.SetFlag(address, 1, true);
}

// The slot is the source's position in the list given to Start. True for muted sends -120 dB and
// false the recorded gain; the slot's record is not changed.
bool RenderSession::SetSourceEnabled(int slot, bool muted) {
    if (slot < 0 || slot >= int(slots_.size())) return false;
    const Slot& s = slots_[size_t(slot)];
    return server().amplfy_source(s.record.id, muted ? -120.0f : s.record.gain) >= 1;
}

// False means the edit needs a restart: a source has no slot, switched between live and wave, or
// plays another channel or wave. Sources earlier in the list may have been updated by then. When
// this owner is not playing there is nothing to do, and the result is true.
bool RenderSession::UpdatePlaying(const void* owner, const std::vector<SourceRecord>& sources) {
    if (!IsPlaying(owner)) return true;
    for (const SourceRecord& r : sources) {
        Slot* slot = nullptr;
        for (Slot& s : slots_)
            if (s.record.id == r.id) {
                slot = &s;
                break;
            }
        if (!slot || slot->record.live != r.live) return false;
        // Waves are compared without their extension, so "rain.wav" and "rain.aif" count as the
        // same wave.
        if (r.live ? slot->record.channelNumber != r.channelNumber
                   : Stem(slot->record.name) != Stem(r.name))
            return false;
        float pose[6] = {};
        r.GetRectangular(pose);
        server().locate_source(r.id, pose);
        server().amplfy_source(r.id, r.enabled ? r.gain : -120.0f);
        // Keeps the slot current, since Restart and SetListeners replay from these records.
        slot->record = r;
    }
    server().update_audio();
    return true;
}

bool RenderSession::SetListeners(const std::vector<ListenerEntry>& listeners, int rate) {
    rate_ = rate;
    if (!playing_) {
        listeners_ = listeners;
        return true;
    }
    std::vector<SourceRecord> records;
    // Copied first because Stop clears the slots.
    for (const Slot& s : slots_) records.push_back(s.record);
    const void* owner = owner_;
    const int units = units_;
    Stop();
    listeners_ = listeners;
    return Start(owner, units, records);
}

// Does nothing and succeeds when idle; otherwise replays the slots' records for the same owner and
// units.
bool RenderSession::Restart() {
    if (!playing_) return true;
    std::vector<SourceRecord> records;
    for (const Slot& s : slots_) records.push_back(s.record);
    const void* owner = owner_;
    const int units = units_;
    Stop();
    return Start(owner, units, records);
}

float RenderSession::GetMasterGain() const {
    return listeners_.empty() ? 0.0f : listeners_.front().gain;
}

void RenderSession::SetMasterGain(float db) {
    for (ListenerEntry& l : listeners_)
        if (l.gain != db) {
            l.gain = db;
            float value = db;
            server().define_head(l.head, 11, 1, &value);
        }
}

bool RenderSession::Due() {
    if (rate_ < 1) return true;
    // Starts from last_, so a failed clock read adds no time and leaves the limiter as it was.
    int64_t now = last_;
    if (clock_.Read(now)) {
        accumulated_ += double(now - last_) * period_;
        last_ = now;
    }
    const double period = 1.0 / rate_;
    if (accumulated_ < period) return false;
    accumulated_ -= period;
    // Whole periods still owed. Up to three are kept, so the next calls catch up; more are
    // dropped, so a long gap causes no burst. At rate 10 with 0.75 s gathered, 0.65 s is left
    // after this update, n is 6 and only 0.05 s remains.
    const int n = int(accumulated_ * rate_);
    if (n > 3) accumulated_ -= n * period;
    return true;
}

void RenderSession::TrackerUpdate(TrackerSet& trackers) {
    // Playing is tested first, so idle time is not read from the clock until the first update of
    // the next playback.
    if (!playing_ || !Due()) return;
    for (ListenerEntry& l : listeners_) {
        float pose[6];
        // Starts from the last pose sent, so a listener without a sensor compares equal and causes
        // no server call.
        for (int i = 0; i < 6; ++i) pose[i] = l.pose[i];
        if (l.linked) trackers.ReadSensor(l.sensor, pose, units_);
        bool changed = false;
        for (int i = 0; i < 6; ++i) changed |= pose[i] != l.pose[i];
        if (!changed) continue;
        for (int i = 0; i < 6; ++i) l.pose[i] = pose[i];
        server().locate_head(l.head, l.pose);
        server().update_audio();
    }
}

} // namespace quorvine
