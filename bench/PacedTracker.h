// A bench's tracker driver on an absolute schedule: each Read waits for the next frame time as a
// serial driver waits for its next record, then lets the bench fill the samples.
#pragma once

#include "ZetServer.h"

#include <chrono>
#include <thread>

class PacedTracker : public Tracker {
public:
    PacedTracker(int stations, int rate, const char* name)
        : period_(std::chrono::nanoseconds(1000000000LL / rate)) {
        AllocateStations(unsigned(stations));
        stationMask_ = availableStations_ = (1u << stations) - 1;
        deviceRate_ = rate * stations;
        deviceCode_ = 0x700;
        name_ = name;
        next_ = std::chrono::steady_clock::now() + period_;
    }
    int Open(int, int) override { return OpenPort("~1", 0, 8, 0, 0); }
    int Boot(int) override { return booted_ = 1; }
    int DeviceStatus(char*, int) override { return 0; }
    int Read(double* time) override {
        for (;;) {
            const auto left = next_ - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds(0)) break;
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (ms >= 1) {
                if (Pause(ms)) return 0;
            } else {
                std::this_thread::sleep_for(left);
            }
        }
        next_ += period_;
        const unsigned mask = Fill();
        if (time) *time = ElapsedSeconds();
        return int(mask);
    }

protected:
    // The frame's samples; the stations updated.
    virtual unsigned Fill() = 0;

private:
    std::chrono::nanoseconds period_;
    std::chrono::steady_clock::time_point next_;
};
