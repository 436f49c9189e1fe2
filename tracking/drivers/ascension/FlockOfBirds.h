// Ascension Flock of Birds on a serial port: examine/change parameter commands, 12-byte
// position-and-angles records found by their phasing bit.
#pragma once

#include "Tracker.h"

#include <cstdint>
#include <string>

class FlockOfBirds : public Tracker {
public:
    // Status requests made at boot before a silent Flock fails it.
    static constexpr int kStatusAttempts = 8;
    static constexpr int kRecordLength = 12;

    FlockOfBirds();

    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    unsigned SetUnits(unsigned units) override;
    int SetHemisphere(int station, const vctr3* zenith) override;
    int SendCommand(const char*, int, int) override { return 0; }
    int SetFilter(int, float, float, float, float) override { return 0; }
    int SetAlignmentFrame(int, const vctr6*) override { return 0; }
    int ResetAlignment(int) override { return 0; }
    int SetSync(int) override { return 0; }
    unsigned SetComponents(unsigned) override { return 0; }
    unsigned AvailableStations() override { return 0xFFFF; }

    uint16_t Examine(int parameter);
    bool ExamineBytes(int parameter, int count, char* buf, int len);
    int MeasurementCount();
    // Decodes one whole record into station 0 (the phasing bit already checked).
    void Decode(const unsigned char* record);
    // Hemisphere code and sign for a zenith.
    static void HemisphereCode(const vctr3* zenith, int* code, int* sign);

    uint16_t systemStatus = 0;
    int32_t measurementCount = 0;
    int32_t errorCode = 0;
    bool groupMode = false;
    float softwareVersion = 0;
    float sampleRate = 0;
    float crystalSpeed = 0;
    unsigned char flockStatus[14] = {};
    unsigned char autoConfig[5] = {};
    unsigned char fbbConfig[5] = {};
    char modelId[11] = {};

    // Bytes as if they had come from the port (tests of the parser).
    void FeedForTest(const std::string& bytes) { rx_ += bytes; }
    // One record from the buffer: 1 decoded, 0 incomplete; bytes before a phasing byte dropped.
    int TakeRecord(size_t* skipped);

private:
    bool readExact(int count, int waitMs, unsigned char* out);
    void printBits(const unsigned char* bytes, int n);

    std::string rx_;
    bool inFailureRun_ = false;
};
