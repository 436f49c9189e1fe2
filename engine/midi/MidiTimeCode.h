// One MIDI time code: hours, minutes, seconds, frames and the frame-rate code.
#pragma once

#include <cstdint>

struct MidiTimeCode {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    int rate = 3; // 0: 24, 1: 25, 2: 29.97, 3 (and anything else): 30 frames per second

    static double FramePeriod(int rate) {
        switch (rate) {
        case 0:
            return 1.0 / 24;
        case 1:
            return 1.0 / 25;
        case 2:
            return 1001.0 / 30000; // no drop-frame correction
        default:
            return 1.0 / 30;
        }
    }
    double Seconds() const {
        return hours * 3600.0 + minutes * 60.0 + seconds + frames * FramePeriod(rate);
    }
};
