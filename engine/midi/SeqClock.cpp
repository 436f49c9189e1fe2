/*
 * Turns counter ticks into playing time, and incoming time code into calls on the attached
 * sequence. Each time or state change first runs advance(), so ticks so far are booked under the
 * old state. targetLock_ is held for a whole reaction and taken before mutex_; mutex_ is released
 * before the sequence is called.
 */
#include "SeqClock.h"

#include <cmath>

SeqClock::SeqClock(const vk::MonotonicClock& counter) : counter_(counter) {
    frequency_ = counter_.Frequency();
    tickPeriod_ = frequency_ > 0 ? 1.0 / double(frequency_) : 0;
    if (!counter_.Read(baseCounter_)) baseCounter_ = 0;
    lastCounter_ = baseCounter_;
    timeCode_.SetCallback(this);
}

SeqClock::~SeqClock() {
    timeCode_.SetCallback(nullptr);
    timeCode_.Close();
}

bool SeqClock::Attach(SeqClockTarget* sequence, int id) {
    std::lock_guard<std::mutex> t(targetLock_);
    std::lock_guard<std::recursive_mutex> g(mutex_);
    sequence_ = sequence;
    id_ = id;
    return true;
}

int SeqClock::GetId() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return id_;
}

int SeqClock::GetState() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return state_;
}

double SeqClock::LastTimeCodeTime() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    return lastTimeCode_;
}

// lastCounter_ moves on even while paused or stopped, so that Resume does not count the idle
// ticks. After a failed read nothing moves, and the next good read covers the whole gap.
void SeqClock::advance() {
    int64_t now = 0;
    if (!counter_.Read(now)) return;
    if (state_ == kRunning) currentTime_ += double(now - lastCounter_) * tickPeriod_;
    lastCounter_ = now;
}

bool SeqClock::SetTime(double t) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    advance();
    currentTime_ = t;
    return true;
}

double SeqClock::GetTime() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    advance();
    return currentTime_;
}

bool SeqClock::Rewind() {
    return SetTime(-0.001);
}

bool SeqClock::Stop() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    advance();
    state_ = kStopped;
    currentTime_ = -0.001;
    return true;
}

bool SeqClock::Pause() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    advance();
    state_ = kPaused;
    return true;
}

bool SeqClock::Resume() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    advance();
    state_ = kRunning;
    return true;
}

bool SeqClock::OpenMidiTimeCode(int device) {
    timeCode_.Close();
    timeCode_.ResetTimeCode();
    return timeCode_.Open(device);
}

bool SeqClock::CloseMidiTimeCode() {
    return timeCode_.Close();
}

void SeqClock::OnMidiTimeCode(MidiTimeCodeIn& in) {
    std::lock_guard<std::mutex> t(targetLock_);
    if (!sequence_) return;
    if (!in.Arriving()) { // a full-frame message
        sequence_->Stop();
        sequence_->Rewind();
        return;
    }
    if (!in.HasTimeCode()) return; // quarter frames before a whole time code say nothing yet
    // Complete() keeps its value until the next set is whole, so the quarter frames in between are
    // compared with the same time.
    const double tc = in.Complete().Seconds();
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        lastTimeCode_ = tc;
    }
    // A drift of exactly 1.0 passes. While the player has not yet taken the seek, GetClockTime may
    // still be far off, and the next quarter frame then pauses and posts again.
    if (std::fabs(sequence_->GetClockTime() - tc) > kDriftLimit) {
        sequence_->Pause();
        sequence_->PostSeek(tc);
    }
    sequence_->Play();
}
