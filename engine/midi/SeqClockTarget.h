// What a clock slaved to MIDI time code asks of the sequence it is attached to. Called on the
// MIDI input's delivery thread: none of these may wait without limit, and the clock's input is
// closed by callers that hold no lock these take.
#pragma once

class SeqClockTarget {
public:
    virtual ~SeqClockTarget() = default;
    // The sequence's playing time in seconds.
    virtual double GetClockTime() = 0;
    virtual bool Pause() = 0;
    // Asks the player to seek to t and returns at once; a later seek replaces one the player
    // has not yet taken (see SeekSlot), and a seek is taken before a Play posted after it.
    virtual bool PostSeek(double t) = 0;
    // Does nothing while the sequence plays.
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    virtual bool Rewind() = 0;
};
