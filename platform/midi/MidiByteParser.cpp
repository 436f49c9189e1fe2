/*
 * Works as a state machine over single bytes, so a message may be split across Feed calls at any
 * point. A status byte sets how many data bytes are needed, and the message goes to the receiver
 * when the last one arrives. System-exclusive bytes collect in a fixed buffer until a status byte
 * ends them.
 */
#include "midi/MidiByteParser.h"

namespace vkplatform {

namespace {

// Data bytes that follow a status byte (system common included).
int dataBytes(uint8_t status) {
    // The low four bits are the channel and do not matter here: 0xC5 needs one byte, 0x95 two.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        break;
    default:
        return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

} // namespace

void MidiByteParser::Reset() {
    status_ = common_ = 0;
    have_ = need_ = 0;
    inSysex_ = sysexCut_ = false;
    sysexLen_ = 0;
}

void MidiByteParser::Feed(const uint8_t* bytes, size_t n, uint32_t timeMs) {
    for (size_t i = 0; i < n; ++i) feedByte(bytes[i], timeMs);
}

void MidiByteParser::endSysex(uint32_t timeMs, bool withEnd) {
    inSysex_ = false;
    // The end byte needs room too: a message that has filled the buffer goes out without 0xF7 and
    // counts as cut.
    if (withEnd && sysexLen_ < sysex_.size()) {
        sysex_[sysexLen_++] = 0xF7;
    } else if (withEnd) {
        sysexCut_ = true;
    }
    if (sysexCut_) ++truncated_;
    out_.OnMidiSysex(sysex_.data(), sysexLen_, timeMs);
    sysexLen_ = 0;
    sysexCut_ = false;
}

void MidiByteParser::feedByte(uint8_t b, uint32_t timeMs) {
    if (b >= 0xF8) { // real time: at once, leaving everything else as it was
        out_.OnMidiShort(b, timeMs);
        return;
    }
    if (inSysex_) {
        if (b == 0xF7) return endSysex(timeMs, true);
        if (b < 0x80) {
            if (sysexLen_ < sysex_.size())
                sysex_[sysexLen_++] = b;
            else
                sysexCut_ = true;
            return;
        }
        // The byte is not used up: it goes on below as the start of its own message.
        endSysex(timeMs, true); // any other status ends it
    }
    if (b == 0xF0) {
        // System exclusive cancels running status, so data bytes after it count as stray until a
        // new status comes.
        status_ = common_ = 0;
        have_ = need_ = 0;
        inSysex_ = true;
        sysex_[0] = b;
        sysexLen_ = 1;
        return;
    }
    if (b >= 0x80) {
        have_ = 0;
        common_ = 0;
        need_ = dataBytes(b);
        if (b >= 0xF0) { // system common: no running status
            status_ = 0;
            if (b == 0xF7 || b == 0xF4 || b == 0xF5) return; // stray end, undefined
            if (need_ == 0) return out_.OnMidiShort(b, timeMs);
            data_[0] = data_[1] = 0;
            common_ = b;
            return;
        }
        status_ = b;
        return;
    }
    // a data byte
    uint8_t status = common_ ? common_ : status_;
    if (status == 0) {
        ++stray_;
        return;
    }
    // After 90 3C 40 the word is 0x403C90. status_ stays, so 3E 40 alone then gives 0x403E90.
    data_[have_++] = b;
    if (have_ < need_) return;
    out_.OnMidiShort(uint32_t(status) | uint32_t(data_[0]) << 8 |
                         (need_ > 1 ? uint32_t(data_[1]) << 16 : 0u),
                     timeMs);
    have_ = 0;
    common_ = 0;
}

} // namespace vkplatform
