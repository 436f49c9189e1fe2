// Single-station angle trackers on a serial port: the Fakespace pan-tilt head (polled words at
// 9600 baud), the InterTrax head tracker (1200-baud handshake, then 38400 baud) and the
// US Digital AD4 encoder interface (one counter read as yaw).
#pragma once

#include "Tracker.h"

#include <cstdint>
#include <string>

class FakeSpac : public Tracker {
public:
    static constexpr int kBaud = 9600;
    static constexpr int kMaxReply = 256;

    FakeSpac();

    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    // Polled only, once identified.
    TrackerCapabilities Capabilities() override {
        return {.streams = !DeviceInFamily(int(deviceCode_), 1)};
    }
    int SetProtocol(int protocol) override;
    unsigned SetComponents(unsigned) override { return components_ = 2; }
    unsigned AvailableStations() override { return 1; }

    // Decodes a whole reply of n bytes into the channels and station 0; words past the channel
    // table are ignored.
    void Decode(const unsigned char* bytes, int n);
    int DataLength() const { return dataLength_; }

private:
    static constexpr int kOversizeGapMs = 60;
    int waitBytes(int count, int waitMs);
    // Reads the rest of an oversize reply after have bytes; the bytes kept.
    int drain(unsigned char* out, int have);
    // True when another byte comes within a byte time and a half.
    bool byteFollows();

    int baudWanted_ = kBaud;
    int dataLength_ = 0;
    bool oversize_ = false; // the head sends more than asked: replies end at a gap
};

class InterTrax : public Tracker {
public:
    InterTrax();

    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    // Polled only, once identified.
    TrackerCapabilities Capabilities() override {
        return {.streams = !DeviceInFamily(int(deviceCode_), 6)};
    }
    unsigned SetComponents(unsigned) override { return components_ = 2; }
    unsigned AvailableStations() override { return 1; }

    bool Connect();
    bool Handshake();
    bool SwitchToFast();
    int Stage() const { return stage_; }

private:
    bool readBytes(void* out, int n, int waitMs);

    int stage_ = 1;
};

class USDigital : public Tracker {
public:
    static constexpr int kBaud = 9600;

    USDigital();

    int OpenPort(const char* name, int baud, int bits, int parity, int stop) override;
    int Boot(int reset) override;
    int DeviceStatus(char*, int) override { return 0; }
    int Read(double* time) override;
    unsigned SetComponents(unsigned mask) override { return components_ = mask & 6; }
    unsigned AvailableStations() override { return 1; }

    bool Identify();
    bool SetCounter(int channel, int32_t value);
};
