// Magnetic trackers through the vendor's developer library (a library of classes): the
// library finds the tracker and streams frames into a buffer of its own; the driver picks the
// newest frame and decodes each station by the motion-data list it configured. Built as a
// plugin linked against the library, loaded by the server once the library's version is read.
#pragma once

#include "ATFilter.h"
#include "PDI.h"
#include "Tracker.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

class Polhemus : public Tracker {
public:
    // Longest time one Read waits for a new frame; a stop request ends it sooner.
    static constexpr int kReadBudgetMs = 250;
    static constexpr int kStartWaitMs = 100;

    Polhemus();
    ~Polhemus() override;

    int Open(int port, int baud) override;
    int Close() override;
    int Port() override;
    int Baud() override;
    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    void Poll() override;
    void Stream() override;
    // The library's trackers stream only; the LATUS models log their status when sampling starts
    // and take launch markers.
    TrackerCapabilities Capabilities() override {
        const uint32_t code = deviceCode_ & 0xFFFF;
        return {.polls = !DeviceInFamily(int(code), 10),
                .statusTitle = code == 2562 ? "Polhemus LATUS" : nullptr,
                .launchMarkers = deviceCode_ == 2562 || deviceCode_ == 2564};
    }
    unsigned SetStationMask(unsigned mask, int count) override;
    unsigned SetUnits(unsigned code) override;
    int SetTerminator(int) override { return 0; }
    int SetFilter(int, float, float, float, float) override { return 0; }
    int SetProtocol(int word) override;
    int SetAlignment(int station, const vctr3* x, const vctr3* y) override;
    int SetAlignmentFrame(int station, const vctr6* frame) override;
    int ResetAlignment(int station) override;
    int SetSync(int mode) override;
    unsigned SetComponents(unsigned mask) override;
    int SetHemisphere(int station, const vctr3* zenith) override;
    bool SetOffsetComponent(int station, int index, double value) override;
    bool SetOffsetPosition(int station, const vctr3* p) override;
    bool SetOffset(int station, const vctr6* v) override;
    int ProtocolString(char* buf, int len) override;
    unsigned AvailableStations() override { return 0xFFFF; }
    int Rate() override;
    vctr6* OffsetOf(unsigned station) override;
    vctr6* VectorOf(unsigned station) override;
    vctr3* PositionOf(unsigned station) override;
    euler* EulerOf(unsigned station) override;
    quaternion* QuaternionOf(unsigned station) override;
    virtual int Reserved(int, int);

    // Record index of station s in a frame: 999 when its mask bit is clear.
    int RecordIndex(unsigned s) const;
    int RecordSize() const { return recordSize_; }
    int ModelIndex() { return int(statusWord_); }
    int UsbId() const { return usbId_; }
    // Frame count of the newest frame read, -1 before the first.
    int64_t LastFrameCount() const { return lastCount_.load(); }

private:
    bool connected();
    void stopOutput();
    // Starts continuous output when it is not running; true when a stop ended the wait.
    bool startOutput();
    void refreshMaps();
    void buildLayout();
    void logResult(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const float* item(unsigned station, int offset, int bytes);
    int parseUsbId();
    int setFrameRate(int code, int protocol, int hz);

    int deviceNumber_ = 0;
    int usbId_ = 0;
    std::recursive_mutex lock_;
    int frameBytes_ = 0;
    uint32_t activeMap_ = 0;
    int activeCount_ = 0;
    OffsetFilter filter_;
    vctr6 zeroOffset_{};
    vctr3 position_{};
    euler euler_{};
    quaternion quaternion_{};
    vctr6 vector_{};
    int recordSize_ = 0, posOffset_ = 0, eulerOffset_ = 0, quatOffset_ = 0, countOffset_ = 0;
    std::vector<uint8_t> frame_; // the newest frame, copied out of the library's buffer
    std::atomic<int64_t> lastCount_{-1};
    std::chrono::steady_clock::time_point nextFrame_{}; // no new frame expected before
    bool polled_ = false, running_ = false;
    bool openingPort_ = false;
    int periodMs_ = 1;
    CPDIlatus device_;
    CPDIser serial_{PI_BR_115200, PI_PARITY_NONE, 1};
    CPDImdat list_;
};

extern "C" Tracker* vk_polhemus_create();
