// The tracking server's serial port: one port opened as a character device, with a status code
// that tells how far the last open came. Every wait is bounded and ends early when the owner's
// stop check says so.
#pragma once

#include "platform/SerialDevice.h"

#include <cstddef>
#include <functional>
#include <string>

// Kept apart from the client library's serial port class of the same name, which a process may
// load beside the tracking server's code.
namespace vktrack {

class rs232port {
public:
    // Port status codes
    enum : int {
        kNeverOpened = 0,
        kCreating = 1,
        kSettingUp = 2,
        kConnected = 3,
        kSimulated = 4,
        kReset = 5,
        kCreateFailed = 6,
        kNotCommDevice = 7,
        kPropsMissing = 8,
        kGetPropsFailed = 9,
        kPropsInvalid = 10,
        kConfigMissing = 11,
        kTimeoutsFailed = 12,
        kMaskFailed = 13,
        kNullName = 14,
        kAccessDenied = 15,
        kPathNotFound = 16,
        kFileNotFound = 17,
        kInvalidData = 18,
        kNotReady = 19,
        kTooManyOpenFiles = 20,
    };
    static constexpr int kTablePorts = 17;
    // Longest single wait of WaitForInput when asked to wait without a limit.
    static constexpr int kLongestWaitMs = 100;
    // Size past which a receive buffer of ReadWaiting takes no more bytes.
    static constexpr size_t kReceiveLimit = 65536;

    rs232port() = default;
    virtual ~rs232port();
    rs232port(const rs232port&) = delete;
    rs232port& operator=(const rs232port&) = delete;

    // 3 when open (or simulated), 0 on failure with the reason in Status().
    virtual int OpenPort(const char* name, int baud, int bits, int parity, int stop);
    // Opens "COM<port>" at baud, 8N1.
    virtual int Open(int port, int baud);
    virtual int Close();
    virtual int Port() { return port_; }
    virtual int Baud();

    bool SetLineFormat(int baud, int bits, int parity, int stop, int rts);
    bool SetTimeouts(unsigned totalConstant, int multiplier, int interval);
    bool SetTimeoutsForChars(unsigned chars);
    bool SetHardwareFlow(unsigned flags);
    bool HasHardwareFlow();
    bool SetSoftwareFlow(bool on);
    bool SetSoftwareFlowChars(char xon, char xoff);
    bool SetQueueSizes(unsigned in, unsigned out);
    int BytesWaiting();
    bool Flush(); // drops what is queued both ways

    int Write(const void* bytes, int n);
    // Reads as the time-out mode says: at once (mode 0), within the stored time-outs (1), or
    // until n bytes came, a stop was asked or kLongestWaitMs passed without a byte (2).
    int Read(void* buffer, int n);
    bool ReadRaw(void* buffer, int n, int* read);
    int WriteUntil(const char* text, char terminator, bool sendTerminator);
    int ReadUntil(char* buf, int size, char terminator);
    // True once count bytes wait. A timeout of 0 or less waits at most kLongestWaitMs.
    bool WaitForInput(int timeoutMs, int count);
    // Waits up to waitMs for a byte when none waits, then reads only what waits (the stored
    // time-outs would hold a longer read), handing each chunk to sink. True when a byte came.
    bool ReadWaiting(int waitMs, const std::function<void(const char*, size_t)>& sink);
    // ReadWaiting into a receive buffer; what comes once it holds limit bytes is dropped.
    bool ReadWaiting(int waitMs, std::string& rx, size_t limit = kReceiveLimit);
    // Milliseconds the line takes for bytes at the port's rate (fallbackBaud while it has none),
    // one more for the rounding.
    int LineMs(int bytes, int fallbackBaud = 115200);

    int Status() const { return status_; }
    const char* StatusText() const;
    static const char* StatusText(int status);
    bool IsOpen() const { return device_.IsOpen(); }
    // The descriptor, for drivers that wait on it themselves; -1 when closed.
    int Handle() const { return device_.Handle(); }
    // The device saw a hang-up (the peer of a pseudo-terminal closed) in the last wait or read.
    bool HungUp() const { return hungUp_; }

    static void CloseAll();
    static int ScanPorts(unsigned* mask, int count);
    // The port that holds table entry n, or null.
    static rs232port* PortInTable(int n);

    // Waits of this port end early when stopCheck answers true; stopCheck(ms) may itself wait
    // up to ms for the stop. Without one, waits sleep.
    void SetStopCheck(std::function<bool(int)> stopCheck) { stopCheck_ = std::move(stopCheck); }
    // Pauses up to ms; true when a stop request ended it.
    bool Pause(int ms);

protected:
    int port_ = -1;
    int status_ = kNeverOpened;
    unsigned lastError_ = 0;
    unsigned totalConstant_ = 0, multiplier_ = 0, interval_ = 0;
    int timeoutMode_ = 0;
    bool hungUp_ = false;

private:
    void enterTable();
    void leaveTable();
    // Waits up to ms for input; false on time-out, stop or hang-up.
    bool waitReadable(int ms);

    vkplatform::SerialDevice device_;
    int baud_ = 0;
    std::function<bool(int)> stopCheck_;
};

} // namespace vktrack
