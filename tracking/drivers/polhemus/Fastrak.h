// Polhemus serial trackers (FASTRAK, InsideTRAK, IsoTRAK, IsoTRAK II) and the InterSense IS-300
// and IS-600, which share their command set. Records are parsed whole from a receive buffer,
// resynchronising on the record start; every wait is bounded by the line rate.
#pragma once

#include "Tracker.h"

#include <string>

class Fastrak : public Tracker {
public:
    static constexpr int kMaxStations = 16;

    Fastrak();

    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    // The IsoTRAK models (even model codes) are polled only.
    TrackerCapabilities Capabilities() override {
        const int code = int(deviceCode_ & 0xFFFF);
        return {.streams = !(DeviceInFamily(code, 2) && (code & 1) == 0)};
    }
    int SendCommand(const char* cmd, int stationMask, int count) override;
    unsigned SetStationMask(unsigned mask, int count) override;
    unsigned SetUnits(unsigned units) override;
    int SetTerminator(int on) override;
    int SetProtocol(int protocol) override;
    int SetFilter(int station, float, float, float, float) override;
    int SetAlignment(int station, const vctr3* x, const vctr3* y) override;
    int SetAlignmentFrame(int station, const vctr6* frame) override;
    int ResetAlignment(int station) override;
    int SetSync(int mode) override;
    unsigned SetComponents(unsigned mask) override;
    int SetHemisphere(int station, const vctr3* zenith) override;
    bool SendString(const char* text) override;
    int ProtocolString(char* buf, int len) override;
    unsigned AvailableStations() override { return 0xFFFF; }

    int SendAlignment(int station, const vctr3* origin, const vctr3* xPoint, const vctr3* yPoint);
    int SetOutputList(int protocol, unsigned components, int terminator, int stationMask);
    void ClearBitError(int code);
    static const char* ErrorName(int code);
    // The station states of an "l" reply ("21l" then one '1' or '0' a station, then CR LF) for
    // count stations: true with the enabled stations' bits in read, false for an unreadable reply.
    // A reply shorter than count ends at its line end; the stations it does not name are off.
    static bool ParseStationReply(const std::string& reply, int count, unsigned* read);
    void UpdateRecordLength();

    // Parses a status reply as DeviceStatus does: sets the device code; the error code into
    // *error. False when the reply holds no whole status record.
    bool ParseStatus(const std::string& reply, int* error);
    // The model row of the current device code: name, stations, rate, protocol.
    void ApplyModel(int* stations);
    int RecordLength() const { return recordLength_; }
    bool Uses16Bit() const { return use16Bit_; }
    // Feeds bytes as if they had come from the port (tests of the parser).
    void FeedForTest(const std::string& bytes) { rx_ += bytes; }

private:
    bool active() const { return booted_ || booting_; }
    void writeText(const std::string& s);
    void sleepMs(int ms);
    // Reads until no byte came for a gap, at most maxMs; the buffer's size.
    size_t collect(int firstWaitMs, int maxMs);
    int checkResponse(int timeoutMs);
    bool requestStatus(std::string& reply, int& reason);
    // One record at the buffer's start for station s: 1 taken, 0 incomplete, -1 not a record.
    int parseRecord(int s, bool lastOfFrame);
    void noteError(int s, int code);

    int valuesPerRecord_ = 6;
    int recordLength_ = 0;
    int lastError_[kMaxStations] = {};
    int errorSamples_[kMaxStations] = {};
    bool use16Bit_ = false;
    bool booting_ = false;
    bool inFailureRun_ = false;
    std::string rx_;
};
