/*
 * Spaces frames by sleeping after each one, with the sleep corrected on every fourth call of
 * Frame. Replace keeps the ring and its times, so a different clock belongs in before the first
 * Frame.
 */
#include "FramePacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace qvt {

FramePacer::FramePacer()
    : clock_([] {
          return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
      }),
      sleeper_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

void FramePacer::Replace(Clock clock, Sleeper sleeper) {
    clock_ = std::move(clock);
    sleeper_ = std::move(sleeper);
}

void FramePacer::Sleep(int ms) const {
    if (ms > 0) sleeper_(ms);
}

void FramePacer::Frame(int period) {
    if (period < 0) return;
    if (counter_ % 4 == 0) {
        const int64_t c = clock_();
        if (!started_) {
            for (int k = 0; k < kSlots; ++k) {
                // The ring starts as if 64 frames had run exactly on time: with period 16 the
                // slots hold c - 1024, c - 960 up to c - 64, so the first d is 16 and the first
                // sleep 0.
                time_[k] = c - 64 * int64_t(period) + 4 * int64_t(period) * k;
                slotSleep_[k] = 0;
            }
            average_ = period;
            started_ = true;
        }
        const int d = int(std::lround(double(c - time_[slot_]) / 64.0));
        const int s = std::clamp((slotSleep_[slot_] + sleep_ + period - d) / 2, 0, period);
        sleep_ = slotSleep_[slot_] = s;
        average_ = (average_ * 15 + d) / 16;
        if (average_ > 1 && counter_ == 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%5.1f", 1000.0 / average_);
            rate_ = text;
        }
        time_[slot_] = c;
        slot_ = (slot_ + 1) % kSlots;
    }
    if (sleep_ > 0) sleeper_(sleep_);
    counter_ = (counter_ + 1) % 64;
}

} // namespace qvt
