// Logitech six-degree-of-freedom ultrasonic head tracker: self-test at boot, 16-byte records
// found by their sync bit, turned to the transmitter's mounting orientation.
#pragma once

#include "Tracker.h"

#include <cstdint>
#include <string>

class Logitech : public Tracker {
public:
    static constexpr int kRecordLength = 16;
    static constexpr int kSelfTestPass = 0x3FBF;

    Logitech();

    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    // Polled only; its status word carries the buttons.
    TrackerCapabilities Capabilities() override {
        return {.streams = false, .statusIsDigital = true};
    }
    unsigned SetUnits(unsigned units) override;
    unsigned SetStationMask(unsigned mask, int count) override;
    bool SetOffset(int station, const vctr6* o) override;
    bool SetOffsetComponent(int station, int index, double value) override;
    int SetAlignment(int station, const vctr3* x, const vctr3* y) override;
    unsigned AvailableStations() override { return 1; }

    bool SelfTest(char* buf, int len);
    static bool AxisQuadrant(const vctr3* v, int out[2]);
    // The self-test text of a word.
    static std::string SelfTestText(unsigned word);
    // Decodes a whole record (sync byte first) into station 0: false when marked to discard.
    bool Decode(const unsigned char* record);

    int32_t deviceStatus = 0;

    void FeedForTest(const std::string& bytes) { rx_ += bytes; }
    // One record from the buffer: 1 decoded, -1 discarded, 0 incomplete.
    int TakeRecord(size_t* skipped);

private:
    std::string rx_;
    bool inFailureRun_ = false;
};
