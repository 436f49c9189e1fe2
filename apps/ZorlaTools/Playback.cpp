// Playback of waves and live inputs: members of the document.
#include "Prompter.h"
#include "ZorlaToolsDoc.h"

#include <cstdint>
#include <limits>

namespace zorla {

namespace {

constexpr int kWavePlay = 4;
constexpr int kWaveStatus = 8;
// Equal to kWavePlay in number only: that one is a command sent to ctrl_wave, this one a bit
// tested in its answer to kWaveStatus.
constexpr int kStillPlaying = 4;
constexpr int kMostChannels = 256; // a server that opens any channel cannot keep us here

// The empty braces zero every field not set below. Only the channel differs from call to call.
QsaWaveOpenDesc descriptor(int channel) {
    QsaWaveOpenDesc d{};
    d.channel = channel;
    d.persistent = 1;
    d.interpolator_quality = -1;
    d.memory = 0;
    d.memory_sample_type = 0;
    d.memory_interpolator_quality = -1;
    d.memory_sample_rate = 0;
    d.memory_loop_count = 0;
    d.memory_loop_start_us = 0;
    d.memory_loop_end_us = std::numeric_limits<int64_t>::max();
    return d;
}

} // namespace

// Both play functions call this first, so they start with no entries. Without a connection there
// is nothing to close the handles through, and the entries are simply dropped.
void CZorlaToolsDoc::StopPlayback() {
    if (IsConnected()) {
        if (QsaVaneUni* c = GetConnection()) {
            for (PlaybackEntry& e : entries_)
                if (e.wave) {
                    c->close_wave(e.wave);
                    e.wave = nullptr;
                }
            c->close_all();
            nap(150);
        }
    }
    entries_.clear();
}

bool CZorlaToolsDoc::StartSources(int n) {
    QsaVaneUni* c = GetConnection();
    if (!c) return false;
    const int r = c->init(12, 0, n, 0);
    if (r < 1) {
        if (r != -1000) c->close(12, 0);
        vkui::MessageBox(owner_, "Unable to initialize the server", "ZorlaTools");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // Spreads the sources evenly from -10 to 10: three sources get -10, 0 and 10. A single
        // source gets 0, which also avoids a division by n - 1 = 0.
        const float y = n > 1 ? float(i) * 20.0f / float(n - 1) - 10.0f : 0.0f;
        const float pose[6] = {10, y, 0, 0, 0, 0};
        c->locate_source(i, pose);
    }
    c->update_audio();
    return true;
}

void CZorlaToolsDoc::PlayWaveFiles(const std::vector<std::string>& names) {
    StopPlayback();
    QsaVaneUni* c = GetConnection();
    if (!c) return;
    c->close_all();
    nap(150);
    for (const std::string& name : names) {
        // Channels are opened upwards until one fails, each as its own entry. A two-channel wave
        // followed by a one-channel wave fills entries 0, 1 and 2, and these positions become the
        // source numbers.
        for (int channel = 0; channel < kMostChannels; ++channel) {
            const QsaWaveOpenDesc d = descriptor(channel);
            QsaWaveHandle* h = c->open_wave_ex(name.c_str(), &d, int(sizeof d));
            if (!h && channel == 0) h = c->open_wave(name.c_str(), 0);
            if (!h) break;
            entries_.push_back({-1, h, 0});
        }
    }
    if (entries_.empty()) {
        vkui::MessageBox(owner_, "Unable to load wavefiles", "ZorlaTools");
        return;
    }
    if (!StartSources(int(entries_.size()))) return;
    c->hold_audio(1);
    for (size_t i = 0; i < entries_.size(); ++i) {
        PlaybackEntry& e = entries_[i];
        if (c->ctrl_wave(int(i), e.wave, kWavePlay, nullptr) != 1) {
            c->close_wave(e.wave);
            // The entry stays, with a null handle, because erasing it would shift later entries
            // away from their source numbers.
            e.wave = nullptr;
        }
    }
    c->update_audio();
    c->hold_audio(0);
}

void CZorlaToolsDoc::PlayLiveChannels(const std::vector<int>& ids) {
    StopPlayback();
    QsaVaneUni* c = GetConnection();
    if (!c) return;
    c->close_all();
    nap(150);
    if (!StartSources(int(ids.size()))) return;
    // Failed inputs get no entry, so each entry records its source number: if the second of three
    // fails, the entries hold sources 0 and 2.
    for (size_t i = 0; i < ids.size(); ++i)
        if (c->select_source(int(i), ids[i]) == 1) entries_.push_back({int(i), nullptr, ids[i]});
    c->update_audio();
}

void CZorlaToolsDoc::PollPlayback() {
    playing_ = false;
    if (entries_.empty() || !IsConnected()) return;
    QsaVaneUni* c = GetConnection();
    if (!c) return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const PlaybackEntry& e = entries_[i];
        // A live entry with a channel above 0 counts as playing for as long as it is listed; a
        // wave is asked for its status.
        if (e.channel > 0 ||
            (e.wave && (c->ctrl_wave(int(i), e.wave, kWaveStatus, nullptr) & kStillPlaying))) {
            playing_ = true;
            return;
        }
    }
}

} // namespace zorla
