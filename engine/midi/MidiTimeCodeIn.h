// A MIDI input that assembles MIDI time code from quarter frames and full-frame messages and
// tells a clock about each; everything else takes the plain input's way. Time code is handled
// before and regardless of the message queue.
#pragma once

#include "MidiIn.h"
#include "MidiTimeCode.h"

class MidiTimeCodeIn;

class MidiInCallback {
public:
    virtual ~MidiInCallback() = default;
    // After every accepted quarter frame and full-frame message, on the delivery thread, with
    // the input's lock released.
    virtual void OnMidiTimeCode(MidiTimeCodeIn& in) = 0;
};

class MidiTimeCodeIn : public MidiIn {
public:
    MidiTimeCodeIn() : MidiIn(kQueueSize) {}

    bool OnShortMessage(uint32_t word, int time) override;
    bool OnLongMessage(uint32_t ignored, int time) override;

    void SetCallback(MidiInCallback* callback);
    MidiTimeCode Complete() const;
    MidiTimeCode Assembling() const;
    // Quarter frames are arriving: set by each, cleared by a full-frame message.
    bool Arriving() const;
    // A whole time code has come in (eight pieces in order, or a full frame) since opening.
    bool HasTimeCode() const;
    unsigned Pieces() const;
    // Forgets the time code (done on every open).
    void ResetTimeCode();

private:
    bool takeFullFrame();
    void notify();

    MidiTimeCode complete_;
    MidiTimeCode assembling_;
    unsigned pieces_ = 0; // bit n: piece n received since the last complete time code
    int lastPiece_ = 7;
    bool arriving_ = false;
    bool hasTimeCode_ = false;
    std::mutex callbackLock_;
    MidiInCallback* callback_ = nullptr;
};
