// The trajectory simulator: a tracker without hardware. Stations 0-2 follow programmed paths,
// station 3 is moved from the console keys the front end hands it, stations 4 and up repeat the
// station-0 orbit with a phase. Frames are paced at the device rate by stop-aware waits.
#pragma once

#include "Tracker.h"

#include <atomic>
#include <deque>
#include <mutex>

class VkTrakTraject : public Tracker {
public:
    static constexpr int kKeyboardStation = 3;
    static constexpr unsigned kKeyboardComponent = 0x8000;

    VkTrakTraject();
    ~VkTrakTraject() override;

    int Open(int port, int baud) override;
    int Boot(int reset) override;
    // A failed read of the identified simulator is not logged.
    TrackerCapabilities Capabilities() override {
        return {.reportsFailedReads = (deviceCode_ & 0xFFFF) != 8};
    }
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    void Poll() override {}
    void Stream() override {}
    unsigned SetStationMask(unsigned mask, int count) override;
    unsigned SetComponents(unsigned mask) override;
    unsigned AvailableStations() override { return 0xF; }
    const char* StatusLine(int index) override;
    unsigned StatusLineMask() override { return stationMask_; }
    bool TakeConsoleKey(int key) override;
    // Opens the port object in simulated mode without a number; the server never calls it.
    virtual int OpenSimulated(int, int);

    // Frames read so far.
    int Frames() const { return n_; }
    // Keys queued for the keyboard sensor (tests hand keys in here too).
    void PushKey(int key);
    int EditField() const { return editField_; }
    const char* EditText() const { return editText_; }

private:
    bool keyboardSensor(float k);
    // One key for the editor of field; true when the sample is to be produced.
    bool editor(int field, int key);
    int popKey();

    bool firstKeyboardFrame_ = true;
    int n_ = 0;
    double lastFrameTime_ = 0.0;
    float linearStep_ = 1.0f;
    float angularStep_ = 0.008726646f;
    float changeRate_ = 0.1f;
    int editField_ = 0;
    vctr6 lastApplied_{};
    char editText_[32] = {};

    std::mutex keyLock_;
    std::deque<int> keys_;
    std::atomic<bool> routeEditing_{false}; // what the front end's next keys go to
};
