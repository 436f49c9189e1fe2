// The base of every tracker driver: the station arrays, the settings every driver shares, the
// identification and the decoding channels, over the server's serial port.
#pragma once

#include "TrackerTexts.h"
#include "TrakTypes.h"
#include "rs232port.h"

#include "platform/MonotonicClock.h"

#include <cstdint>
#include <mutex>
#include <vector>

class MessageLog;

struct TrackerChannel {
    int32_t raw = 0;
    double offset = 0.0;
    double scale = 1.0;
    float Value() const { return float(raw * scale + offset); }
};

// Console keys handed to a driver: a plain key as its byte, an extended key (0 or 224 and a
// scan code) as kExtendedKey plus the scan code.
constexpr int kExtendedKey = 0x100;

// True when a device code belongs to a family (its 256 models); the bits above the low word are
// the driver's status.
inline bool DeviceInFamily(int deviceCode, int family) {
    const int code = deviceCode & 0xFFFF;
    return code >= family * 256 && code <= family * 256 + 255;
}

// What a driver can do, which the server asks of it (the server reads no device codes).
struct TrackerCapabilities {
    bool streams = true;            // sends frames on its own
    bool polls = true;              // sends a frame on request
    bool reportsFailedReads = true; // a failed read is logged
    bool statusIsDigital = false;   // the driver status word is the digital inputs (7 bits)
    int fixedUnits = -1;            // the units the device always reports; -1: as set
    // Where set: the device's status text is logged under this title when sampling starts.
    const char* statusTitle = nullptr;
    bool launchMarkers = false; // takes the launch markers (protocol words 0x100, 0x200)
};

class Tracker : public vktrack::rs232port {
public:
    static constexpr uint32_t kFaulted = 0x0BAD0000;
    static constexpr int kChannels = 10;
    static constexpr int kTextSize = 256;

    Tracker();
    ~Tracker() override;

    int OpenPort(const char* name, int baud, int bits, int parity, int stop) override {
        return rs232port::OpenPort(name, baud, bits, parity, stop);
    }
    int Open(int port, int baud) override { return rs232port::Open(port, baud); }
    int Close() override { return rs232port::Close(); }
    int Port() override { return port_; }
    int Baud() override { return rs232port::Baud(); }

    virtual int Boot(int reset) = 0;
    virtual int DeviceStatus(char* buf, int len) = 0;
    // Stations updated (bit mask), 0 none, -1 error; the frame time into *time.
    virtual int Read(double* time) = 0;
    virtual void Poll();
    virtual void Stream();
    virtual int SendCommand(const char* cmd, int stationMask, int count);
    virtual unsigned SetStationMask(unsigned mask, int count);
    virtual unsigned SetUnits(unsigned units);
    virtual int SetTerminator(int on);
    virtual int SetProtocol(int protocol);
    virtual int SetFilter(int station, float, float, float, float);
    virtual int SetAlignment(int station, const vctr3* x, const vctr3* y);
    virtual int SetAlignmentFrame(int station, const vctr6* frame);
    virtual int ResetAlignment(int station);
    virtual int SetSync(int mode);
    virtual unsigned SetComponents(unsigned mask);
    virtual int SetHemisphere(int station, const vctr3* zenith);
    virtual bool SetOffsetComponent(int station, int index, double value);
    virtual bool SetOffsetPosition(int station, const vctr3* p);
    virtual bool SetOffset(int station, const vctr6* v);
    virtual bool SendString(const char* text);
    virtual bool Faulted() { return statusWord_ == kFaulted; }
    virtual bool Booted() { return booted_ != 0; }
    virtual int MaxStations() { return maxStations_; }
    virtual const char* Name() { return name_; }
    virtual int Description(char* buf, int len);
    virtual unsigned StationMask() { return stationMask_; }
    virtual int DeviceCode() { return int(deviceCode_); }
    virtual unsigned Units() { return units_; }
    virtual bool Terminator() { return terminator_ != 0; }
    virtual int Protocol() { return protocol_; }
    virtual int ProtocolString(char* buf, int len);
    virtual unsigned Components() { return components_; }
    virtual int StationCount();
    virtual unsigned AvailableStations() { return availableStations_; }
    virtual int Rate();
    virtual bool ControlString(char* buf, int len);
    virtual const char* StatusLine(int index);
    virtual unsigned StatusLineMask() { return 0; }
    virtual vctr6* OffsetOf(unsigned station);
    virtual vctr6* VectorOf(unsigned station);
    virtual vctr3* PositionOf(unsigned station);
    virtual euler* EulerOf(unsigned station);
    virtual quaternion* QuaternionOf(unsigned station);

    // Asked when sampling starts and when the server configures the device.
    virtual TrackerCapabilities Capabilities() { return {}; }

    // Console keys: true when the driver takes the key (it then reads it on its own thread).
    virtual bool TakeConsoleKey(int key);

    // A copy of station s's offset, taken under the offsets' lock (interface calls set offsets
    // while the sampling thread reads); zero for a station out of range.
    vctr6 OffsetCopy(unsigned station);

    double ElapsedSeconds();
    // Reads into rx until it holds count bytes, within waitMs and the line time of count bytes,
    // or the device hangs up; true when it holds them.
    bool ReceiveAtLeast(std::string& rx, size_t count, int waitMs);
    bool AllocateStations(unsigned n);
    void FreeStations();
    void SetChannelCalibration(const float* offsets, const float* scales, int n);

    void SetMessageLog(MessageLog* log) { log_ = log; }
    MessageLog* Log() const { return log_; }
    // The clock of ElapsedSeconds; restarts the time base.
    void SetClock(const vk::MonotonicClock* clock);

    uint32_t& StatusWord() { return statusWord_; }
    int& DriverStatus() { return driverStatus_; }
    const char* FailureText() const { return failureText_; }
    const char* ReplyText() const { return replyText_; }
    void ClearFailureText() { failureText_[0] = 0; }
    void ClearReplyText() { replyText_[0] = 0; }

protected:
    // Writes one command byte when it is not 0.
    void writeCommand(char c);
    // Formats into the failure text, always terminated.
    void setFailureText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t statusWord_ = kFaulted;
    int maxStations_ = 0;
    int deviceRate_ = 120;
    int booted_ = 0;
    int protocol_ = 0;
    unsigned components_ = 3;
    int terminator_ = 1;
    unsigned units_ = 1;
    char streamCommand_ = 0;
    char pollCommand_ = 0;
    char stopCommand_ = 0;
    char prePollCommand_ = 0;
    char currentMode_ = 0;
    int modelWord_ = 0;
    unsigned stationMask_ = 1;
    unsigned availableStations_ = 1;
    std::vector<vctr6> samples_;
    std::vector<vctr6> offsets_;
    std::vector<quaternion> quaternions_;
    uint32_t deviceCode_ = 0;
    const char* name_ = "No Device";
    TrackerChannel channels_[kChannels];
    char replyText_[kTextSize] = {};
    char failureText_[kTextSize] = {};
    int driverStatus_ = 0;
    MessageLog* log_ = nullptr;

    std::mutex offsetsLock_; // guards the values in offsets_

private:
    const vk::MonotonicClock* clock_ = &vk::SystemMonotonicClock();
    int64_t startCount_ = 0;
    int64_t frequency_ = 1000000000;
};
