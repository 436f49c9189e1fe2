// The clock a sequence keeps its playing time in, with the MIDI time-code input that slaves the
// sequence to incoming time code: a drift of more than a second seeks the sequence, arriving
// quarter frames keep it playing, a full-frame message stops and rewinds it.
//
// A derived clock closes the input in its own destructor, before its own part goes away.
//
// On its own the clock counts the counter's time while running; derived clocks (the server's
// event clock) replace SetTime, GetTime, Rewind, Stop and Resume.
#pragma once

#include "MidiTimeCodeIn.h"
#include "SeqClockTarget.h"
#include "platform/MonotonicClock.h"

#include <cstdint>
#include <mutex>

class SeqClock : public MidiInCallback {
public:
    enum State { kRunning = 0, kStopped = 1, kPaused = 2 };
    static constexpr double kDriftLimit = 1.0; // seconds

    explicit SeqClock(const vk::MonotonicClock& counter = vk::SystemMonotonicClock());
    void OnMidiTimeCode(MidiTimeCodeIn& in) override;
    // Clears the input's callback, then closes the input.
    ~SeqClock() override;

    // Waits for a time-code reaction under way, so that a detached sequence is no longer used:
    // not with a lock held that the sequence's operations take (the engine lock).
    virtual bool Attach(SeqClockTarget* sequence, int id);
    virtual bool SetTime(double t);
    virtual double GetTime();
    virtual bool Rewind();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool Resume();
    // MIDI input device n (0 included); closing leaves the clock's state as it was. Not with a
    // lock held that the attached sequence's operations take.
    virtual bool OpenMidiTimeCode(int device);
    virtual bool CloseMidiTimeCode();
    virtual int GetId();

    int GetState() const;
    double LastTimeCodeTime() const;
    MidiTimeCodeIn& TimeCodeIn() { return timeCode_; }

protected:
    // Brings the current time up to the counter while running; under mutex_.
    void advance();

    const vk::MonotonicClock& counter_;
    mutable std::recursive_mutex mutex_;
    double tickPeriod_ = 0;
    int64_t frequency_ = 0;
    int64_t baseCounter_ = 0;
    int64_t lastCounter_ = 0;
    double baseTime_ = 0;
    double currentTime_ = 0;
    int state_ = kStopped;
    double lastTimeCode_ = 0;
    int id_ = 0;

private:
    std::mutex targetLock_; // held while the time code acts on the sequence
    SeqClockTarget* sequence_ = nullptr;
    MidiTimeCodeIn timeCode_;
};
