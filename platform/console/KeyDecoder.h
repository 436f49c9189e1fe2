// Turns terminal input bytes into the key codes of the original console: plain keys as their
// character (Enter 13, Backspace 8, Esc 27), extended keys as 0 or 224 followed by the scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

class KeyDecoder {
public:
    // Milliseconds after which a lone Esc counts as the Esc key.
    static constexpr int kEscGapMs = 50;

    // Feeds bytes read at time `nowMs`.
    void Feed(const char* bytes, size_t n, int64_t nowMs);
    // Ends a pending escape sequence once its gap has passed (call when no byte came).
    void Tick(int64_t nowMs);
    // True when a pending Esc still waits for its gap.
    bool Pending() const { return !pending_.empty(); }

    bool HasKey() const { return !keys_.empty(); }
    // Next key code, or -1.
    int Next();

private:
    void flushPending();
    bool matchPending();

    std::string pending_;
    int64_t pendingSince_ = 0;
    std::deque<int> keys_;
};
