/*
 * Opens a serial port by name in fixed stages and then moves bytes through it. OpenName checks the
 * device path, opens the device, sets 8 data bits without parity and clears the time-outs, writing
 * status_ as it goes, so that after a failure Status() tells which stage stopped it. A caller that
 * wants reads to wait must call SetTimeouts again after an open. ReadByte and Write report trouble
 * through lastError_.
 */
#include "CommPort.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace comsleuth {

using namespace vkplatform;

bool CommPort::OpenNumber(int n, int baud) {
    portIndex_ = (n < 0 || n > 16) ? 0 : n;
    return OpenName("COM" + std::to_string(n), baud);
}

bool CommPort::OpenName(const std::string& name, int baud) {
    status_ = StatusOpening;
    // An open device is closed first, so the object can be reopened without a Close in between.
    if (IsOpen()) device_.Close();
    if (name.size() > 3 && (name.compare(0, 3, "COM") == 0)) {
        const int n = std::atoi(name.c_str() + 3);
        portIndex_ = (n < 0 || n > 16) ? 0 : n;
    }
    // A name starting with '~' succeeds without a device: IsOpen stays false and ReadByte returns
    // -1.
    if (!name.empty() && name[0] == '~') {
        status_ = StatusSimulated;
        return true;
    }
    const std::string path = SerialDevicePath(name.c_str());
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        status_ = StatusNotFound;
        return false;
    }
    lastError_ = device_.Open(name.c_str());
    if (lastError_ != SerialError::Success) {
        status_ = lastError_ == SerialError::FileNotFound ? StatusNotFound : StatusOpenFailed;
        return false;
    }
    status_ = StatusOpened;
    if (!S_ISCHR(st.st_mode)) {
        status_ = StatusNotCharDevice;
        device_.Close();
        return false;
    }
    if (!SetState(baud, 8, ParityNone, StopOne, 0)) {
        status_ = StatusNotSerial;
        device_.Close();
        return false;
    }
    if (!SetTimeouts(0, 0, 0)) {
        status_ = StatusTimeouts;
        device_.Close();
        return false;
    }
    status_ = StatusReady;
    return true;
}

bool CommPort::SetTimeouts(int constant, int multiplier, int interval) {
    if (!IsOpen()) return false;
    if (constant == 0) {
        constant_ = multiplier_ = 0;
        interval_ = -1;
        mode_ = 0;
        return true;
    }
    // The multiplier is settled first because the interval may take its value: (5, -2, -2) becomes
    // 5, 5, 5.
    if (multiplier == -2) multiplier = constant;
    if (interval == -2) interval = multiplier;
    constant_ = constant;
    multiplier_ = multiplier;
    interval_ = interval;
    mode_ = (constant == 0 && multiplier == 0 && interval == 0) ? 2 : 1;
    return true;
}

bool CommPort::SetState(int baud, int dataBits, int parity, int stopBits, int rtsMode) {
    // 96 becomes 9600 and 1152 becomes 115200, while 115200 is a multiple of 100 and 110 does not
    // divide by 3, so both stay as given.
    if (baud % 100 != 0 && baud % 3 == 0 && baud % 2 == 0) baud *= 100; // given in hundreds
    SerialLine line;
    line.baud = baud;
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    lastError_ = device_.SetLine(line);
    if (lastError_ != SerialError::Success) return false;
    device_.SetRts(rtsMode != 0);
    baud_ = baud;
    return true;
}

int CommPort::ReadByte(uint8_t& byte) {
    if (!IsOpen()) {
        lastError_ = SerialError::InvalidHandle;
        return -1;
    }
    // One byte is asked for, so the multiplier counts once: a constant of 18 and a multiplier of 6
    // wait 24.
    const int wait = mode_ == 0 ? 0 : constant_ + multiplier_;
    SerialDevice::Ready ready;
    const int rc = device_.Wait(true, false, wait, &ready);
    if (rc == SerialError::InvalidHandle) {
        lastError_ = rc;
        return -1;
    }
    const long n = device_.Read(&byte, 1);
    if (n < 0) {
        lastError_ = errno == EIO ? SerialError::GenFailure : SerialError::InvalidHandle;
        return -1;
    }
    return n == 1 ? 1 : 0;
}

long CommPort::Write(const void* bytes, size_t count) {
    const long n = device_.Write(bytes, count);
    if (n < 0) lastError_ = SerialError::GenFailure;
    return n;
}

void CommPort::Purge(bool input, bool output) {
    if (IsOpen()) device_.Purge(input, output);
}

bool CommPort::Close() {
    const bool wasOpen = IsOpen();
    if (wasOpen) device_.Close();
    portIndex_ = -1;
    // A failure status is kept, so the reason for a failed open can still be read after Close.
    if (status_ == StatusReady) status_ = StatusClosed;
    return wasOpen;
}

} // namespace comsleuth
