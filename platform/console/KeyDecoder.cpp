#include "KeyDecoder.h"

#include <cstring>

namespace {
struct Sequence {
    const char* bytes; // after the Esc
    int prefix;        // 0 or 224
    int scan;
};
// xterm, linux console and rxvt forms of the extended keys
constexpr Sequence kSequences[] = {
    {"[A", 224, 72},
    {"[B", 224, 80},
    {"[C", 224, 77},
    {"[D", 224, 75},
    {"OA", 224, 72},
    {"OB", 224, 80},
    {"OC", 224, 77},
    {"OD", 224, 75},
    {"[H", 224, 71},
    {"[F", 224, 79},
    {"OH", 224, 71},
    {"OF", 224, 79},
    {"[1~", 224, 71},
    {"[7~", 224, 71},
    {"[4~", 224, 79},
    {"[8~", 224, 79},
    {"[2~", 224, 82},
    {"[3~", 224, 83},
    {"[5~", 224, 73},
    {"[6~", 224, 81},
    {"OP", 0, 59},
    {"OQ", 0, 60},
    {"OR", 0, 61},
    {"OS", 0, 62},
    {"[[A", 0, 59},
    {"[[B", 0, 60},
    {"[[C", 0, 61},
    {"[[D", 0, 62},
    {"[[E", 0, 63},
    {"[11~", 0, 59},
    {"[12~", 0, 60},
    {"[13~", 0, 61},
    {"[14~", 0, 62},
    {"[15~", 0, 63},
    {"[17~", 0, 64},
    {"[18~", 0, 65},
    {"[19~", 0, 66},
    {"[20~", 0, 67},
    {"[21~", 0, 68},
    {"[23~", 224, 133},
    {"[24~", 224, 134},
    // shifted function keys (xterm modifier 2, rxvt and linux F11.. forms)
    {"[1;2P", 0, 84},
    {"[1;2Q", 0, 85},
    {"[1;2R", 0, 86},
    {"[1;2S", 0, 87},
    {"[15;2~", 0, 88},
    {"[17;2~", 0, 89},
    {"[18;2~", 0, 90},
    {"[19;2~", 0, 91},
    {"[20;2~", 0, 92},
    {"[21;2~", 0, 93},
    {"[25~", 0, 86},
    {"[26~", 0, 87},
    {"[28~", 0, 88},
    {"[29~", 0, 89},
    {"[31~", 0, 90},
    {"[32~", 0, 91},
    {"[33~", 0, 92},
    {"[34~", 0, 93},
    // control function keys (xterm modifier 5)
    {"[1;5P", 0, 94},
    {"[1;5Q", 0, 95},
    {"[1;5R", 0, 96},
    {"[1;5S", 0, 97},
    {"[15;5~", 0, 98},
    {"[17;5~", 0, 99},
    {"[18;5~", 0, 100},
    {"[19;5~", 0, 101},
    {"[20;5~", 0, 102},
    {"[21;5~", 0, 103},
    // alt function keys (xterm modifier 3)
    {"[1;3P", 0, 104},
    {"[1;3Q", 0, 105},
    {"[1;3R", 0, 106},
    {"[1;3S", 0, 107},
    {"[15;3~", 0, 108},
    {"[17;3~", 0, 109},
    {"[18;3~", 0, 110},
    {"[19;3~", 0, 111},
    {"[20;3~", 0, 112},
    {"[21;3~", 0, 113},
    // control page keys
    {"[5;5~", 224, 132},
    {"[6;5~", 224, 118},
    // control and alt cursor keys (xterm modifiers 5 and 3)
    {"[1;5D", 224, 115},
    {"[1;5C", 224, 116},
    {"[2;5~", 224, 146},
    {"[1;3D", 0, 155},
    {"[1;3C", 0, 157},
    {"[5;3~", 0, 153},
    {"[6;3~", 0, 161},
};

// Scan codes of the letters A to Z, which Alt+letter reports after a 0
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool isFinal(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~';
}
} // namespace

int KeyDecoder::Next() {
    if (keys_.empty()) return -1;
    int k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::flushPending() {
    // an unknown or cut sequence: the Esc and what followed count as plain keys
    for (unsigned char c : pending_) keys_.push_back(c);
    pending_.clear();
}

bool KeyDecoder::matchPending() {
    std::string body = pending_.substr(1);
    for (const auto& s : kSequences) {
        if (body == s.bytes) {
            keys_.push_back(s.prefix);
            keys_.push_back(s.scan);
            pending_.clear();
            return true;
        }
    }
    return false;
}

void KeyDecoder::Feed(const char* bytes, size_t n, int64_t nowMs) {
    Tick(nowMs);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (!pending_.empty()) {
            pending_ += char(c);
            size_t len = pending_.size();
            // Esc Esc: the first was a lone Esc
            if (c == 27) {
                pending_.pop_back();
                flushPending();
                pending_ = "\x1b";
                pendingSince_ = nowMs;
                continue;
            }
            if (len == 2) {
                const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                if (letter && c != 'O') { // Alt+letter: 0 and the letter's scan code
                    keys_.push_back(0);
                    keys_.push_back(kLetterScan[(c | 0x20) - 'a']);
                    pending_.clear();
                } else if (c != '[' && c != 'O') {
                    flushPending(); // Alt+key: Esc then the key
                }
                continue;
            }
            // "[[" continues the linux form; otherwise a final byte ends the sequence
            if (len == 3 && pending_[1] == '[' && c == '[') continue;
            if (isFinal(char(c)) || (len == 3 && pending_[1] == 'O')) {
                if (!matchPending()) flushPending();
            } else if (len > 8) {
                flushPending();
            }
            continue;
        }
        switch (c) {
        case 27:
            pending_ = "\x1b";
            pendingSince_ = nowMs;
            break;
        case '\n':
        case '\r':
            keys_.push_back(13);
            break;
        case 127:
            keys_.push_back(8);
            break;
        default:
            keys_.push_back(c);
            break;
        }
    }
}

void KeyDecoder::Tick(int64_t nowMs) {
    if (!pending_.empty() && nowMs - pendingSince_ >= kEscGapMs) flushPending();
}
