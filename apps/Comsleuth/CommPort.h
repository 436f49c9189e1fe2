// The serial port of one scanner slot: opened exclusively, raw, with read time-outs in the
// manner of the communications API (interval, multiplier, constant) and a status code.
#pragma once

#include "platform/SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace comsleuth {

enum PortStatus : int {
    StatusOpening = 1,
    StatusOpened = 2,
    StatusReady = 3,
    StatusClosed = 4,
    StatusOpenFailed = 5,
    StatusNotCharDevice = 6,
    StatusNoProperties = 8,
    StatusNotSerial = 9,
    StatusTimeouts = 11,
    StatusEventMask = 12,
    StatusNotFound = 13,
    StatusSimulated = 14,
};

class CommPort {
public:
    CommPort() = default;
    ~CommPort() { Close(); }
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    // "COMn" of n (port index 0 when n is outside 0..16).
    bool OpenNumber(int n, int baud);
    bool OpenName(const std::string& name, int baud);
    // constant 0: non-blocking reads. -2 for the multiplier is the constant, -2 for the
    // interval the multiplier.
    bool SetTimeouts(int constant, int multiplier, int interval);
    bool SetState(int baud, int dataBits, int parity, int stopBits, int rtsMode);
    // One byte within the read time-out: 1 read, 0 none, -1 a device error (LastError set).
    int ReadByte(uint8_t& byte);
    // Bytes written (0 when none could be), -1 on an error.
    long Write(const void* bytes, size_t count);
    void Purge(bool input = true, bool output = true);
    bool Close();

    bool IsOpen() const { return device_.IsOpen(); }
    int Status() const { return status_; }
    int LastError() const { return lastError_; }
    int Baud() const { return baud_; }
    int PortIndex() const { return portIndex_; }

private:
    vkplatform::SerialDevice device_;
    int status_ = 0;
    int lastError_ = 0;
    int portIndex_ = -1;
    int baud_ = 0;
    int constant_ = 0, multiplier_ = 0, interval_ = 0;
    int mode_ = 0;
};

} // namespace comsleuth
