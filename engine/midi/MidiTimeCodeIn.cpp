/*
 * Adds MIDI time code to the input: quarter-frame messages build up a time piece by piece, and a
 * full-frame message sets it at once. Both update the state under the input's lock and then call
 * the callback after releasing it. Messages of other kinds go on to the base class and its queue.
 */
#include "MidiTimeCodeIn.h"

void MidiTimeCodeIn::SetCallback(MidiInCallback* callback) {
    std::lock_guard<std::mutex> g(callbackLock_);
    callback_ = callback;
}

MidiTimeCode MidiTimeCodeIn::Complete() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return complete_;
}

MidiTimeCode MidiTimeCodeIn::Assembling() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return assembling_;
}

bool MidiTimeCodeIn::Arriving() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return arriving_;
}

bool MidiTimeCodeIn::HasTimeCode() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return hasTimeCode_;
}

unsigned MidiTimeCodeIn::Pieces() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return pieces_;
}

void MidiTimeCodeIn::ResetTimeCode() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    complete_ = assembling_ = MidiTimeCode{};
    pieces_ = 0;
    // With 7 as the last piece, piece 0 counts as the next in order.
    lastPiece_ = 7;
    arriving_ = hasTimeCode_ = false;
}

// The callback is held under its own lock so that clearing it waits for a call under way.
void MidiTimeCodeIn::notify() {
    // This mutex is not recursive, so the callback must not call SetCallback on the same object.
    std::lock_guard<std::mutex> g(callbackLock_);
    if (callback_) callback_->OnMidiTimeCode(*this);
}

bool MidiTimeCodeIn::OnShortMessage(uint32_t word, int time) {
    if ((word & 0xFF) != 0xF1) return MidiIn::OnShortMessage(word, time);
    const unsigned data = (word >> 8) & 0xFF;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (data & 0x80) return false;
        const int piece = int(data >> 4) & 7;
        const uint8_t value = uint8_t(data & 0x0F);
        auto nibble = [&](uint8_t& field) {
            // Even pieces carry the low four bits and odd pieces the high ones. For 37 seconds,
            // 0x25, piece 2 brings 5 and piece 3 brings 2.
            field =
                piece & 1 ? uint8_t((field & 0x0F) | value << 4) : uint8_t((field & 0xF0) | value);
        };
        switch (piece) {
        case 0:
        case 1:
            nibble(assembling_.frames);
            break;
        case 2:
        case 3:
            nibble(assembling_.seconds);
            break;
        case 4:
        case 5:
            nibble(assembling_.minutes);
            break;
        case 6:
            nibble(assembling_.hours);
            break;
        default:
            // Piece 7 holds bit 4 of the hours in its lowest bit and the rate in the next two: a
            // value of 7 adds 16 hours and gives rate 3.
            assembling_.hours = uint8_t((assembling_.hours & 0x0F) | (value & 1) << 4);
            assembling_.rate = (value >> 1) & 3;
        }
        pieces_ |= 1u << piece;
        // The time is published only when all eight pieces are in, so readers of Complete do not
        // see a half-changed one. A piece that neither repeats the last nor follows it restarts
        // the set with itself alone.
        if (pieces_ == 0xFF) {
            complete_ = assembling_;
            pieces_ = 0;
            hasTimeCode_ = true;
        } else if (piece != lastPiece_ && piece != (lastPiece_ + 1) % 8) {
            pieces_ = 1u << piece;
        }
        lastPiece_ = piece;
        arriving_ = true;
    }
    // This runs for every accepted piece, not only for a finished time.
    notify();
    return true;
}

bool MidiTimeCodeIn::takeFullFrame() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const uint8_t* b = sysexBuffer_.data();
    if (sysexRecorded_ != 10) return false;
    if (b[0] != 0xF0 || b[1] != 0x7F || b[2] > 127 || b[3] != 0x01 || b[4] != 0x01 || b[9] != 0xF7)
        return false;
    const uint8_t hr = b[5], mn = b[6], sc = b[7], fr = b[8];
    // The hour byte has the hour in its low five bits and the rate above them: 0x61 is hour 1 at
    // rate 3. The 0xA0 limit lets rates 0 to 4 through.
    if ((hr & 0x1F) >= 24 || hr >= 0xA0 || mn >= 60 || sc >= 60 || fr >= 30) return false;
    MidiTimeCode t;
    t.hours = hr & 0x1F;
    t.rate = hr >> 5;
    t.minutes = mn;
    t.seconds = sc;
    t.frames = fr;
    complete_ = assembling_ = t;
    // Pieces gathered before the full frame belong to an older time and are dropped.
    pieces_ = 0;
    lastPiece_ = 7;
    arriving_ = false;
    hasTimeCode_ = true;
    return true;
}

bool MidiTimeCodeIn::OnLongMessage(uint32_t ignored, int time) {
    if (!takeFullFrame()) return MidiIn::OnLongMessage(ignored, time);
    notify();
    return true;
}
