// One serial communications device: a terminal opened in raw, non-blocking mode and held
// exclusively (flock). Results are 0 or a Windows error number, so that callers written for
// the communications API keep their codes. Waits go through poll with a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vkplatform {

// Windows error numbers reported by the serial layer.
namespace SerialError {
enum : int {
    Success = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,  // also: the port is held by another open
    InvalidHandle = 6, // the device is not open
    GenFailure = 31,
    InvalidParameter = 87,
    AlreadyInitialized = 1247,
    Timeout = 1460,
};
}

// Path of port "COMn": the link COMn in the folder named by VK_COMPORT_DIR when that is set,
// else /dev/ttyS(n-1).
std::string ComPortPath(int n);
// Whether port "COMn" is there: its device opens (and is closed again at once).
bool SerialPortPresent(int n);
// Device path of a port name: "COMn" (any case, optionally after "\\.\") resolves as above,
// any other name is a path and stays as it is.
std::string SerialDevicePath(const char* name);

// Parity and stop-bit numbers as the communications API counts them.
enum SerialParity {
    ParityNone = 0,
    ParityOdd = 1,
    ParityEven = 2,
    ParityMark = 3,
    ParitySpace = 4
};
enum SerialStopBits { StopOne = 0, StopOneHalf = 1, StopTwo = 2 };
enum class SerialFlow { None = 0, Hardware = 1, Software = 2 };

struct SerialLine {
    int baud = 0;
    int dataBits = 8;
    int parity = ParityNone;
    int stopBits = StopOne;
};

// What the driver counted on the line since it opened (a UART's interrupt counters).
struct SerialLineCounts {
    uint32_t cts = 0, dsr = 0, ring = 0, rlsd = 0; // modem line changes
    uint32_t breaks = 0, frame = 0, overrun = 0, parity = 0, bufferOverrun = 0;
};

// Modem status bits (TIOCM_* meaning, own numbering).
enum SerialModemBits : unsigned { ModemCts = 1, ModemDsr = 2, ModemRing = 4, ModemRlsd = 8 };

class SerialDevice {
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device by name (see SerialDevicePath) for reading and writing, exclusively:
    // AlreadyInitialized when this object is open, AccessDenied when another open holds it.
    // The line is raw 8N1, reads return at once, no flow control.
    int Open(const char* name);
    int Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Any integer rate; rates without a constant are set through termios2.
    int SetLine(const SerialLine& line);
    int GetLine(SerialLine* line) const;
    // Software flow uses the given XON and XOFF characters for both directions.
    int SetFlow(SerialFlow flow, uint8_t xon = 0x11, uint8_t xoff = 0x13);
    // -1 when closed or unreadable.
    int Flow() const;
    bool FlowChars(uint8_t* xon, uint8_t* xoff) const;

    // Non-blocking transfers: bytes moved (0 when nothing could be moved), -1 on a device error.
    long Read(void* buffer, size_t count);
    long Write(const void* bytes, size_t count);

    struct Ready {
        bool readable = false;
        bool writable = false;
        bool hangup = false; // the other end is gone or the device failed
    };
    // Waits up to timeoutMs (negative: 0) for the asked readiness. Success, Timeout or
    // InvalidHandle.
    int Wait(bool read, bool write, int timeoutMs, Ready* ready);

    // Bytes the driver holds: received and not read, written and not yet sent (-1 on error).
    int InputWaiting() const;
    int OutputWaiting() const;
    // Discards the driver's buffers.
    int Purge(bool input, bool output);

    // Modem lines; false where the device has none (a pseudo-terminal).
    bool ModemStatus(unsigned* bits) const;
    // The line's counters; false where the driver keeps none (a pseudo-terminal).
    bool LineCounts(SerialLineCounts* counts) const;
    bool SetDtr(bool on);
    bool SetRts(bool on);
    bool SendBreak();

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace vkplatform
