// Inertial trackers through the vendor's run-time library (loaded on first use), on a port
// the library opens itself or, from port 1000 on, from tracking data another host sends over
// UDP. Station 0 only; samples can be re-sent over UDP.
#pragma once

#include "BroadcastListener.h"
#include "IsenseApi.h"
#include "Tracker.h"

#include <chrono>
#include <memory>

class InterSense : public Tracker {
public:
    static constexpr const char* kLibraryName = "libisense.so";
    static constexpr int kFirstUdpPort = 1000;
    // Longest wait of one Read for the first UDP data.
    static constexpr int kUdpWaitMs = 1000;

    struct Api; // the library's entry points

    InterSense();
    ~InterSense() override;

    int Open(int port, int baud) override;
    int Close() override;
    // Polled only.
    TrackerCapabilities Capabilities() override { return {.streams = false}; }
    int Port() override { return port_; }
    int Baud() override;
    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    void Poll() override;
    void Stream() override {}
    int SetProtocol(int word) override;
    unsigned SetComponents(unsigned mask) override;
    bool SetOffset(int station, const vctr6* offset) override;
    bool SendString(const char* text) override;
    int ProtocolString(char* buf, int len) override;
    bool ControlString(char* buf, int len) override;
    unsigned AvailableStations() override { return 255; }

    int TimerPeriodMs() const { return periodMs_; }
    int BroadcastPort() const { return broadcastPort_; }
    bool HandleOpen() const { return handle_ > 0; }
    // Turns the vendor's record for station 0 into the sample (components and offset as set).
    void TakeData(const ISD_TRACKING_DATA_TYPE& data);

private:
    static Api* api(); // null when the library is not there
    bool openTracker(int port);
    // Waits for the next timer tick, at most twice the period; true when a stop ended it.
    bool waitTick();

    int handle_ = 0;
    std::unique_ptr<ISD_TRACKING_DATA_TYPE> data_;
    quaternion offset_{};
    int broadcastPort_ = 0;
    BroadcastListener listener_;
    int periodMs_ = 100;
    std::chrono::steady_clock::time_point nextTick_{};
    int filterNibble_ = 0;
};
