/*
 * Opens a serial device, sets its line and moves bytes with bounded waits. OpenPort drops the
 * previous device, opens the new one, enters the port in a process-wide table and marks it
 * connected last; Close takes these steps back. The read helpers end in Read, whose waiting
 * depends on the time-out mode, and waits for input run in short slices so that a stop check can
 * end them. The mutex guards the table alone, not the members of a port.
 */
#include "rs232port.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vktrack {

namespace {
using namespace vkplatform;

// Not recursive: enterTable, leaveTable and PortInTable each take it, so none of them may be
// called with it held.
std::mutex gTableLock;
rs232port* gTable[rs232port::kTablePorts] = {};

// Indexed by status code. Code 4 has a null entry and codes from 14 up have none, so StatusText
// gives its fallback for them.
constexpr const char* kStatusTexts[] = {
    "Port never opened",
    "Creating port device file handle ... ",
    "Handle created, setting-up parameters ... ",
    "Port connected",
    nullptr,
    "Port reset",
    "CreateFile failed",
    "Handle returned by CreateFile is not a CommDevice",
    "COMMPROP structure not allocated",
    "GetCommProp failed",
    "COMMPROP data invalid for RS-232 port",
    "COMMCONFIG structure not allocated",
    "Device blocking and timeouts failed to be set",
    "SetCommMask failed for RXCHAR",
};

int statusOfOpenError(int error) {
    switch (error) {
    case SerialError::AccessDenied:
        return rs232port::kAccessDenied;
    case SerialError::PathNotFound:
        return rs232port::kPathNotFound;
    case SerialError::FileNotFound:
        return rs232port::kFileNotFound;
    case SerialError::TooManyOpenFiles:
        return rs232port::kTooManyOpenFiles;
    case SerialError::InvalidHandle:
    case SerialError::InvalidFunction:
        return rs232port::kNotCommDevice;
    default:
        return rs232port::kCreateFailed;
    }
}

// The steady clock keeps deadlines right when the wall clock is set.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

rs232port::~rs232port() {
    // The qualified name makes plain that this class's Close runs: a derived part is already gone
    // when a base destructor runs.
    rs232port::Close();
}

const char* rs232port::StatusText(int status) {
    if (status >= 0 && status < int(sizeof kStatusTexts / sizeof kStatusTexts[0]) &&
        kStatusTexts[status])
        return kStatusTexts[status];
    return "Unknown port status";
}

const char* rs232port::StatusText() const {
    return StatusText(status_);
}

void rs232port::enterTable() {
    std::lock_guard<std::mutex> hold(gTableLock);
    // The last port to open a number takes over its entry.
    if (port_ >= 0 && port_ < kTablePorts) gTable[port_] = this;
}

void rs232port::leaveTable() {
    std::lock_guard<std::mutex> hold(gTableLock);
    // The comparison with this keeps a port that lost its entry to a later one from clearing the
    // later one's.
    if (port_ >= 0 && port_ < kTablePorts && gTable[port_] == this) gTable[port_] = nullptr;
}

rs232port* rs232port::PortInTable(int n) {
    std::lock_guard<std::mutex> hold(gTableLock);
    return n >= 0 && n < kTablePorts ? gTable[n] : nullptr;
}

int rs232port::OpenPort(const char* name, int baud, int bits, int parity, int stop) {
    if (!name) {
        // Set before Close, which turns only kConnected into kReset, so the reason for the failure
        // survives.
        status_ = kNullName;
        Close();
        return 0;
    }
    // A name such as "~5" opens no device: the port reports success with number 5, but IsOpen
    // stays false, reads and writes give 0, and no table entry is made.
    if (name[0] == '~') {
        Close();
        port_ = std::isdigit(static_cast<unsigned char>(name[1])) ? std::atoi(name + 1) : 0;
        status_ = kSimulated;
        return 3;
    }
    status_ = kCreating;
    Close();
    int port = 0;
    // "COM5" gives number 5. Other names, and numbers outside 0 to 16, share number 0; the device
    // itself is still opened by its full name.
    if (std::strlen(name) > 3 && strncasecmp(name, "COM", 3) == 0) {
        port = std::atoi(name + 3);
        if (port < 0 || port >= kTablePorts) port = 0;
    }
    const int error = device_.Open(name);
    if (error != SerialError::Success) {
        status_ = statusOfOpenError(error);
        lastError_ = unsigned(error);
        return 0;
    }
    status_ = kSettingUp;
    // A path can open and still be no terminal, for example a plain file. The port is not in the
    // table yet, so closing the device is enough.
    if (!isatty(device_.Handle())) {
        status_ = kNotCommDevice;
        device_.Close();
        return 0;
    }
    port_ = port;
    // Needs port_ set first, as the entry is chosen by it.
    enterTable();
    SetLineFormat(baud, bits, parity, stop, 0);
    // A total of 0 selects mode 0, so a fresh port reads without waiting until a caller sets
    // time-outs.
    SetTimeouts(0, -2, -2);
    hungUp_ = false;
    status_ = kConnected;
    return 3;
}

int rs232port::Open(int port, int baud) {
    // The whole number names the port: 768 is COM768, not COM68.
    char name[32];
    std::snprintf(name, sizeof name, "COM%d", port);
    const int result = OpenPort(name, baud, 8, 0, 0);
    // OpenPort has put COM768 under entry 0. The entry is given up here, so that PortInTable(0)
    // does not answer with a port of another number.
    if (result == 3 && (port < 0 || port >= kTablePorts)) {
        leaveTable();
        port_ = 0;
    }
    return result;
}

int rs232port::Close() {
    if (!device_.IsOpen()) return 0;
    device_.Close();
    // Must come before port_ is reset, since leaveTable finds the entry through it.
    leaveTable();
    port_ = -1;
    if (status_ == kConnected) status_ = kReset;
    return 1;
}

int rs232port::Baud() {
    // baud_ keeps its last value after a close, hence the check.
    return device_.IsOpen() ? baud_ : 0;
}

bool rs232port::SetLineFormat(int baud, int bits, int parity, int stop, int rts) {
    (void)rts; // a pseudo-terminal has no RTS line to drive
    if (!device_.IsOpen()) return false;
    // Accepts rates given in hundreds: 96 becomes 9600 and 1152 becomes 115200, while 9600 is a
    // multiple of 100 and stays as it is.
    if (baud % 100 != 0 && baud % 6 == 0) baud *= 100;
    SerialLine line;
    line.baud = baud;
    line.dataBits = bits;
    line.parity = parity;
    line.stopBits = stop;
    if (device_.SetLine(line) != SerialError::Success) return false;
    baud_ = baud;
    return true;
}

bool rs232port::SetTimeouts(unsigned total, int multiplier, int interval) {
    // Totals of 0 and 1 leave the stored values alone: 0 switches waiting off and 1 goes back to
    // what was stored. A -2 means "derive it": the total becomes 0, the multiplier copies the
    // total and the interval copies the multiplier. Values are stored even on a closed port, but
    // the mode then stays unchanged.
    if (total > 1) {
        totalConstant_ = int(total) == -2 ? 0 : total;
        multiplier_ = multiplier == -2 ? totalConstant_ : unsigned(multiplier);
        interval_ = interval == -2 ? multiplier_ : unsigned(interval);
    }
    if (!device_.IsOpen()) return false;
    if (total == 0)
        timeoutMode_ = 0;
    else
        timeoutMode_ = (totalConstant_ || multiplier_ || interval_) ? 1 : 2;
    return true;
}

bool rs232port::SetTimeoutsForChars(unsigned chars) {
    if (!device_.IsOpen() || baud_ <= 0) return false;
    // A character takes 10 bits on the line, so this is its time in milliseconds, rounded up by
    // one. For 32 characters at 9600 baud, 320000 / 9600 gives 33, so t is 34 and the time-outs
    // become 102, 34 and 68.
    const unsigned t = unsigned(uint64_t(chars) * 10000u / unsigned(baud_)) + 1;
    return SetTimeouts(3 * t, int(t), int(2 * t));
}

bool rs232port::SetHardwareFlow(unsigned flags) {
    if (!device_.IsOpen()) return false;
    return device_.SetFlow(flags ? SerialFlow::Hardware : SerialFlow::None) == SerialError::Success;
}

bool rs232port::HasHardwareFlow() {
    return device_.Flow() == int(SerialFlow::Hardware);
}

bool rs232port::SetSoftwareFlow(bool on) {
    if (!device_.IsOpen()) return false;
    // Switching off asks for no flow control at all, not just for the end of the software kind.
    return device_.SetFlow(on ? SerialFlow::Software : SerialFlow::None) == SerialError::Success;
}

bool rs232port::SetSoftwareFlowChars(char xon, char xoff) {
    if (!device_.IsOpen()) return false;
    return device_.SetFlow(SerialFlow::Software, uint8_t(xon), uint8_t(xoff)) ==
           SerialError::Success;
}

bool rs232port::SetQueueSizes(unsigned, unsigned) {
    return false; // the driver's queues keep their sizes here
}

int rs232port::BytesWaiting() {
    if (!device_.IsOpen()) return 0;
    const int n = device_.InputWaiting();
    return n < 0 ? 0 : n;
}

bool rs232port::Flush() {
    return device_.IsOpen() && device_.Purge(true, false) == SerialError::Success;
}

int rs232port::Write(const void* bytes, int n) {
    if (!device_.IsOpen() || !bytes || n <= 0) return 0;
    int done = 0;
    // One deadline covers the whole call, however many partial writes it takes. On expiry or error
    // the caller gets the count written so far.
    const int64_t until = nowMs() + kLongestWaitMs;
    while (done < n) {
        const long w = device_.Write(static_cast<const char*>(bytes) + done, size_t(n - done));
        if (w < 0) break;
        done += int(w);
        if (done < n) {
            if (nowMs() >= until) break;
            SerialDevice::Ready ready;
            device_.Wait(false, true, 10, &ready);
        }
    }
    return done;
}

// Waits in slices of at most 10 ms so that the stop check is asked between them. The device is
// polled once even when ms is 0.
bool rs232port::waitReadable(int ms) {
    const int64_t until = nowMs() + (ms < 0 ? 0 : ms);
    for (;;) {
        const int64_t left = until - nowMs();
        SerialDevice::Ready ready;
        const int slice = int(left < 10 ? (left < 0 ? 0 : left) : 10);
        if (device_.Wait(true, false, slice, &ready) != SerialError::Success) {
            if (!device_.IsOpen()) return false;
        }
        // A hung-up pseudo-terminal reads as readable too: it has nothing queued
        if (ready.hangup && device_.InputWaiting() <= 0) {
            hungUp_ = true;
            return false;
        }
        if (ready.readable) return true;
        if (left <= 0) return false;
        if (stopCheck_ && stopCheck_(0)) return false;
    }
}

bool rs232port::ReadWaiting(int waitMs, const std::function<void(const char*, size_t)>& sink) {
    if (BytesWaiting() == 0 && waitMs > 0 && !WaitForInput(waitMs, 1)) return false;
    char buf[512];
    bool any = false;
    for (;;) {
        const int waiting = BytesWaiting();
        if (waiting <= 0) break;
        // Asking for no more than what waits lets the first take in Read fill the request, so no
        // time-out applies. With 1300 bytes waiting, the chunks are 512, 512 and 276.
        const int n = Read(buf, waiting < int(sizeof buf) ? waiting : int(sizeof buf));
        if (n <= 0) break;
        any = true;
        sink(buf, size_t(n));
    }
    return any;
}

bool rs232port::ReadWaiting(int waitMs, std::string& rx, size_t limit) {
    return ReadWaiting(waitMs, [&](const char* bytes, size_t n) {
        // The size is tested before the append, so the buffer may pass limit by up to 511 bytes.
        // Dropped bytes are still read from the device and still count as received.
        if (rx.size() < limit) rx.append(bytes, n);
    });
}

int rs232port::LineMs(int bytes, int fallbackBaud) {
    const int baud = Baud() > 0 ? Baud() : fallbackBaud;
    // 100 bytes at 115200 baud give 1000000 / 115200 = 8, plus one is 9 ms. The fallback rate must
    // not be 0.
    return int(int64_t(bytes) * 10000 / baud) + 1;
}

int rs232port::Read(void* buffer, int n) {
    if (!device_.IsOpen() || !buffer || n <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    int done = 0;
    auto take = [&] {
        const long r = device_.Read(out + done, size_t(n - done));
        if (r > 0) {
            done += int(r);
            hungUp_ = false;
        } else if (r < 0) {
            hungUp_ = true; // the device failed or its peer is gone
        }
        return r;
    };
    // Bytes already queued are taken before any deadline is set, so a request they fill returns at
    // once in every mode.
    take();
    if (timeoutMode_ == 0 || done == n) return done;
    const int total =
        timeoutMode_ == 2 ? kLongestWaitMs : int(totalConstant_ + multiplier_ * unsigned(n));
    const int64_t until = nowMs() + total;
    while (done < n) {
        int left = int(until - nowMs());
        // The interval limits the gap between bytes, so it counts only after the first one. The
        // total deadline still holds.
        if (timeoutMode_ == 1 && done > 0 && interval_ > 0 && left > int(interval_))
            left = int(interval_);
        if (left <= 0 || !waitReadable(left)) break;
        if (take() <= 0) {
            hungUp_ = true; // readable but nothing came: the peer is gone
            break;
        }
    }
    return done;
}

bool rs232port::ReadRaw(void* buffer, int n, int* read) {
    if (!device_.IsOpen()) return false;
    // A time-out is no failure here: the result is true with a count of 0.
    const int r = Read(buffer, n);
    if (read) *read = r;
    return true;
}

int rs232port::WriteUntil(const char* text, char terminator, bool sendTerminator) {
    if (!text) return 0;
    int n = 0;
    for (const char* p = text; *p && *p != terminator; ++p, ++n)
        if (Write(p, 1) != 1) return -n;
    if (sendTerminator) Write(&terminator, 1);
    return n;
}

// Returns the length with the terminator when it came: "OK" and a carriage return give 3. Minus
// the count means that the read stopped early, and minus size that the buffer filled up first; the
// last byte then gives way to the closing zero.
int rs232port::ReadUntil(char* buf, int size, char terminator) {
    if (!buf || size < 1) return 0;
    for (int i = 0; i < size; ++i) {
        if (Read(buf + i, 1) != 1) {
            buf[i] = 0;
            return -i;
        }
        if (buf[i] == terminator) {
            if (i + 1 < size) buf[i + 1] = 0;
            return i + 1;
        }
    }
    buf[size - 1] = 0;
    return -size;
}

bool rs232port::WaitForInput(int timeoutMs, int count) {
    if (!device_.IsOpen()) return false;
    if (timeoutMs <= 0) timeoutMs = kLongestWaitMs;
    if (count < 1) count = 1;
    const int64_t until = nowMs() + timeoutMs;
    for (;;) {
        const int waiting = BytesWaiting();
        if (waiting >= count) return true;
        const int64_t left = until - nowMs();
        if (left <= 0) return false;
        if (waiting == 0) {
            if (!waitReadable(int(left < 10 ? left : 10)) && hungUp_) return false;
            if (stopCheck_ && stopCheck_(0)) return false;
        } else if (Pause(1)) {
            return false;
        }
    }
}

bool rs232port::Pause(int ms) {
    // The stop check does the waiting itself here, so a stop can cut the pause short.
    if (stopCheck_) return stopCheck_(ms < 0 ? 0 : ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
    return false;
}

void rs232port::CloseAll() {
    for (int i = 0; i < kTablePorts; ++i) {
        // The table lock is free again before Close runs, because leaveTable takes it.
        rs232port* p = PortInTable(i);
        if (p) p->Close();
    }
}

int rs232port::ScanPorts(unsigned* mask, int count) {
    if (mask) *mask = 0;
    // Covers COM1 to COM16, with bit i standing for port i + 1: if ports 1 and 3 open, the mask is
    // 5 and the result 2.
    if (count > 16) count = 16;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        rs232port probe;
        if (probe.Open(i + 1, 115200) == 3) {
            if (mask) *mask |= 1u << i;
            probe.Close();
            ++found;
        }
    }
    return found;
}

} // namespace vktrack
