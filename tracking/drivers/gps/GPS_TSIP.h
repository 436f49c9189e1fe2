// A GPS receiver reporting in TSIP (DLE-framed reports with DLE stuffing) at 9600 baud, read
// as three pseudo-stations of its fix and one per satellite.
#pragma once

#include "GPS_Data.h"
#include "Tracker.h"

#include <string>

// Takes DLE ... DLE ETX reports out of a byte buffer, unstuffing DLE DLE.
class TsipFramer {
public:
    static constexpr unsigned char kDle = 0x10, kEtx = 0x03;
    static constexpr size_t kMaxReport = 255;
    static constexpr size_t kBufferLimit = 4096;

    void Feed(const char* bytes, size_t n);
    // The next whole report: true with its id and unstuffed payload. Bytes outside reports
    // are dropped and counted in Skipped().
    bool Take(int* id, std::string* payload);
    void Clear() { rx_.clear(); }
    size_t Buffered() const { return rx_.size(); }
    size_t Skipped() const { return skipped_; }

private:
    std::string rx_;
    size_t skipped_ = 0;
};

class GPS_TSIP : public Tracker, public GPS_Data {
public:
    static constexpr int kBaud = 9600;
    static constexpr int kPurgeAbove = 500;
    static constexpr int kReadWaitMs = 1100;

    GPS_TSIP();

    int Boot(int reset) override;
    int DeviceStatus(char*, int) override { return -13; }
    int Read(double* time) override;
    // Streams only, in its own units (2).
    TrackerCapabilities Capabilities() override { return {.polls = false, .fixedUnits = 2}; }
    void Poll() override {}
    // A closed port ends the boot: the next Boot sets the line up again.
    int Close() override {
        booted_ = 0;
        return rs232port::Close() ? 1 : -4;
    }
    unsigned SetUnits(unsigned units) override;
    // Metres are published with the metre code of the shared memory.
    unsigned Units() override { return units_ == 2 ? 3 : units_; }
    int SetProtocol(int p) override;
    int ProtocolString(char* buf, int len) override;
    bool SetOffset(int station, const vctr6* o) override;
    unsigned SetComponents(unsigned mask) override { return components_ = mask; }
    int Rate() override { return deviceRate_; }

    // One unstuffed report: false for an unknown id or a payload of the wrong length.
    bool ParsePacket(int id, const std::string& payload);
    // Writes the pseudo-stations; the mask of stations written.
    int WriteStations();

    void FeedForTest(const std::string& bytes) { framer_.Feed(bytes.data(), bytes.size()); }
    // Parses every whole report buffered; the payload bytes accepted.
    int ParseBuffered();
    double UnitsFactor() const { return unitsFactor_; }

private:
    // ReadWaiting into the framer.
    bool fill(int waitMs);

    double unitsFactor_ = 1.0;
    bool positionUpdated_ = false;
    bool satellitesUpdated_ = false;
    TsipFramer framer_;
    bool inFailureRun_ = false;
};
