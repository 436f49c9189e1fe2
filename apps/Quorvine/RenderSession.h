// Plays one document at a time on the rendering server: one server listener per configured
// listener, one server source per source, kept in step with edits, the Render modes and the
// listeners' tracker sensors.
#pragma once

#include "SourceRecord.h"
#include "TrackerSet.h"
#include "platform/MonotonicClock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QsaVaneSelectInterface;
class QsaVaneUni;
struct QsaWaveHandle;

namespace quorvine {

struct ListenerEntry {
    int head = 0;      // server listener 0..15
    float gain = 0.0f; // dB, the master gain
    bool linked = false;
    SensorRef sensor;
    float pose[6] = {}; // the last pose sent
};

// The box texts for a failed listener initialisation (the result of init).
std::string ListenerInitFailureText(int rc);

class RenderSession {
public:
    // A message box: the text, the caption and a vkui::BoxType; the button pressed.
    using Prompt = std::function<int(const std::string&, const std::string&, unsigned)>;

    explicit RenderSession(QsaVaneSelectInterface& server,
                           const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Where the session's message boxes go (default: a box of the thread's windows).
    void SetPrompt(Prompt prompt) { prompt_ = std::move(prompt); }
    // The pause before each listener is opened (tests make it instant).
    void SetSleep(std::function<void(int ms)> sleep) { sleep_ = std::move(sleep); }

    bool Start(const void* owner, int units, const std::vector<SourceRecord>& sources);
    bool Stop();
    bool SetPause(bool hold);
    bool Rewind();
    void SetLooping(bool on);
    void SetStreaming(bool on);
    void SetAbsoluteDelay(bool on);
    void SetPropagation(int propagation);
    bool SetSourceEnabled(int slot, bool muted);
    bool UpdatePlaying(const void* owner, const std::vector<SourceRecord>& sources);
    bool SetListeners(const std::vector<ListenerEntry>& listeners, int rate);
    bool Restart();
    float GetMasterGain() const;
    void SetMasterGain(float db);
    void TrackerUpdate(TrackerSet& trackers);
    // The rate limiter of the tracker updates: whether an update is due now.
    bool Due();

    bool IsPlaying() const { return playing_; }
    bool IsPlaying(const void* owner) const { return playing_ && owner_ == owner; }
    bool IsPaused(const void* owner) const { return paused_ && owner_ == owner; }
    bool IsInitialised() const { return initialised_; }
    bool Streaming() const { return streaming_; }
    bool Looping() const { return looping_; }
    bool AbsoluteDelay() const { return absoluteDelay_; }
    int Propagation() const { return propagation_; }
    int UpdateRate() const { return rate_; }
    int Units() const { return units_; }
    const std::vector<ListenerEntry>& Listeners() const { return listeners_; }

    struct Slot {
        SourceRecord record;
        QsaWaveHandle* wave = nullptr;
    };
    const std::vector<Slot>& Slots() const { return slots_; }

private:
    QsaVaneUni& server();
    int prompt(const std::string& text, const std::string& caption, unsigned type);
    bool initListeners(int units, int sourceCount);
    // False when the user chose not to play without a wave that did not open.
    bool startSource(const SourceRecord& record);
    void stopServer();

    QsaVaneSelectInterface& select_;
    const vk::MonotonicClock& clock_;
    Prompt prompt_;
    std::function<void(int)> sleep_;

    bool playing_ = false, paused_ = false, initialised_ = false;
    bool contacted_ = false; // the server holds something of this session
    const void* owner_ = nullptr;
    int units_ = UnitInches;
    bool streaming_ = false, looping_ = true, absoluteDelay_ = false;
    int propagation_ = 0;
    int rate_ = 1;
    std::vector<Slot> slots_;
    std::vector<ListenerEntry> listeners_;
    // The rate limiter.
    double period_ = 0; // seconds per counter step
    int64_t last_ = 0;
    double accumulated_ = 0;
};

} // namespace quorvine
