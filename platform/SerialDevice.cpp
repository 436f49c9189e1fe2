/*
 * Drives a serial port through a non-blocking descriptor, reporting failure as a SerialError code,
 * -1 or false, depending on the method. Open resolves the name, locks the device and makes it raw;
 * fd_ is set once all of that has worked, and the methods that touch the device check it first.
 * The setters read the current termios, change the bits they own and write it back, so line format
 * and flow control don't disturb each other. Open keeps the rate it finds; SetLine changes it.
 * Read and Write don't wait for the port, so callers use Wait to learn when it is ready.
 */
#include "platform/SerialDevice.h"

#include "SerialRate.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vkplatform {

namespace {

// Folds errno values into the coarser SerialError codes; a value not listed becomes GenFailure.
// Pass a saved errno if another call, such as close, came after the failure.
int errorFromErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
        return SerialError::FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return SerialError::PathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return SerialError::AccessDenied;
    case EMFILE:
    case ENFILE:
        return SerialError::TooManyOpenFiles;
    case EINVAL:
        return SerialError::InvalidParameter;
    case ENOTTY:
        return SerialError::InvalidFunction;
    default:
        return SerialError::GenFailure;
    }
}

tcflag_t dataBitsFlag(int bits) {
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// "COMn" with n a positive decimal number: n, else 0.
int comNumber(const char* name) {
    // Skips the device prefix, so "\\.\COM12" gives 12 just as "com12" does.
    if (std::strncmp(name, "\\\\.\\", 4) == 0) name += 4;
    // Guarantees three letters to compare and at least one character after them.
    if (std::strlen(name) < 4) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    long n = 0;
    for (const char* p = name + 3; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
        n = n * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits can't overflow n.
        if (n > 1000000) return 0;
    }
    return int(n);
}

} // namespace

// Maps port n to a file: with VK_COMPORT_DIR set to "/tmp/ports", 3 gives "/tmp/ports/COM3"; with
// it unset or empty, 3 gives "/dev/ttyS2", because the tty numbers start at 0.
std::string ComPortPath(int n) {
    const char* dir = std::getenv("VK_COMPORT_DIR");
    if (dir && *dir) {
        std::string p = dir;
        if (p.back() != '/') p += '/';
        return p + "COM" + std::to_string(n);
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool SerialPortPresent(int n) {
    // Takes no lock, so a port that another SerialDevice holds can still count as present.
    // O_NONBLOCK keeps the open from waiting for a carrier.
    const int fd = ::open(ComPortPath(n).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A name that isn't a COM number is taken as a path unchanged; that includes "COM0", for which
// comNumber returns 0.
std::string SerialDevicePath(const char* name) {
    if (!name) return {};
    int n = comNumber(name);
    if (n > 0) return ComPortPath(n);
    return name;
}

SerialDevice::~SerialDevice() {
    Close();
}

int SerialDevice::Open(const char* name) {
    if (fd_ >= 0) return SerialError::AlreadyInitialized;
    if (!name || !*name) return SerialError::InvalidParameter;
    std::string path = SerialDevicePath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errorFromErrno(errno);
    // Exclusive for every process, root included: a second open of the same device fails.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        return errorFromErrno(e == EWOULDBLOCK ? EBUSY : e);
    }
    struct termios t;
    // Refuses regular files and other devices that opened and locked well but have no terminal
    // settings.
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return SerialError::InvalidFunction;
    }
    ::cfmakeraw(&t);
    // CLOCAL ignores the carrier line, so a device without one still works, and CREAD enables the
    // receiver. Clearing HUPCL keeps the modem lines from being dropped at close.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~tcflag_t(CRTSCTS | HUPCL);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived, even nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        int e = errno;
        ::close(fd);
        return errorFromErrno(e);
    }
    // Set last, so a failed Open leaves the object closed and ready for another try.
    fd_ = fd;
    path_ = path;
    return SerialError::Success;
}

int SerialDevice::Close() {
    if (fd_ < 0) return SerialError::Success;
    ::close(fd_); // also releases the lock
    fd_ = -1;
    path_.clear();
    return SerialError::Success;
}

// Checks all values before touching the device. The format is written before the rate, so if the
// rate is refused the new format stays in force.
int SerialDevice::SetLine(const SerialLine& line) {
    if (fd_ < 0) return SerialError::InvalidHandle;
    if (line.baud <= 0 || line.dataBits < 5 || line.dataBits > 8 || line.parity < 0 ||
        line.parity > ParitySpace || line.stopBits < 0 || line.stopBits > StopTwo)
        return SerialError::InvalidParameter;
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return errorFromErrno(errno);
    // Clears each format bit first, so nothing of the previous setting survives the ORs below.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= dataBitsFlag(line.dataBits);
    switch (line.parity) {
    case ParityOdd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case ParityEven:
        t.c_cflag |= PARENB;
        break;
    case ParityMark:
        // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case ParitySpace:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (line.parity != ParityNone)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~tcflag_t(INPCK);
    // Any accepted value except StopOne sets the same flag, so GetLine reports each of them as
    // StopTwo.
    if (line.stopBits != StopOne) t.c_cflag |= CSTOPB;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errorFromErrno(errno);
    // The rate helper reads the settings back from the device and so keeps the format just
    // written.
    if (!detail::SetSerialRate(fd_, line.baud)) return errorFromErrno(errno);
    return SerialError::Success;
}

// Reads the settings from the device, not from a stored copy. The line struct is filled after both
// queries succeed, so a failure leaves it untouched.
int SerialDevice::GetLine(SerialLine* line) const {
    if (fd_ < 0) return SerialError::InvalidHandle;
    if (!line) return SerialError::InvalidParameter;
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return errorFromErrno(errno);
    int rate = detail::GetSerialRate(fd_);
    if (rate < 0) return errorFromErrno(errno);
    line->baud = rate;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        line->dataBits = 5;
        break;
    case CS6:
        line->dataBits = 6;
        break;
    case CS7:
        line->dataBits = 7;
        break;
    default:
        line->dataBits = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        line->parity = ParityNone;
    else if (t.c_cflag & CMSPAR)
        line->parity = (t.c_cflag & PARODD) ? ParityMark : ParitySpace;
    else
        line->parity = (t.c_cflag & PARODD) ? ParityOdd : ParityEven;
    line->stopBits = (t.c_cflag & CSTOPB) ? StopTwo : StopOne;
    return SerialError::Success;
}

// Starts from no flow control and adds the chosen kind. xon and xoff matter for Software alone;
// the other kinds leave the stored characters as they were.
int SerialDevice::SetFlow(SerialFlow flow, uint8_t xon, uint8_t xoff) {
    if (fd_ < 0) return SerialError::InvalidHandle;
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return errorFromErrno(errno);
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    switch (flow) {
    case SerialFlow::None:
        break;
    case SerialFlow::Hardware:
        t.c_cflag |= CRTSCTS;
        break;
    case SerialFlow::Software:
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = cc_t(xon);
        t.c_cc[VSTOP] = cc_t(xoff);
        break;
    default:
        // Returns before tcsetattr, so an unknown kind changes nothing on the device.
        return SerialError::InvalidParameter;
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errorFromErrno(errno);
    return SerialError::Success;
}

int SerialDevice::Flow() const {
    if (fd_ < 0) return -1;
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return -1;
    // Hardware wins if both kinds are on. Software needs both directions, so IXON alone reports
    // None.
    if (t.c_cflag & CRTSCTS) return int(SerialFlow::Hardware);
    if ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF)) return int(SerialFlow::Software);
    return int(SerialFlow::None);
}

bool SerialDevice::FlowChars(uint8_t* xon, uint8_t* xoff) const {
    if (fd_ < 0) return false;
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return false;
    if (xon) *xon = uint8_t(t.c_cc[VSTART]);
    if (xoff) *xoff = uint8_t(t.c_cc[VSTOP]);
    return true;
}

// Returns the bytes read, 0 when nothing is waiting and -1 on error or when closed. A signal just
// repeats the call.
long SerialDevice::Read(void* buffer, size_t count) {
    if (fd_ < 0) return -1;
    if (count == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

// May accept fewer bytes than asked, so the caller must send the rest; 0 means the output buffer
// has no room now.
long SerialDevice::Write(const void* bytes, size_t count) {
    if (fd_ < 0) return -1;
    if (count == 0) return 0;
    for (;;) {
        ssize_t n = ::write(fd_, bytes, count);
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int SerialDevice::Wait(bool read, bool write, int timeoutMs, Ready* ready) {
    Ready r;
    // Cleared up front, so a caller that ignores the return code sees nothing ready after a
    // timeout or error.
    if (ready) *ready = r;
    if (fd_ < 0) return SerialError::InvalidHandle;
    struct pollfd p = {fd_, short((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    int n;
    do {
        // A negative timeout is a plain check without waiting; handed to poll as it is, it would
        // wait forever.
        n = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return SerialError::Timeout;
    r.readable = (p.revents & POLLIN) != 0;
    r.writable = (p.revents & POLLOUT) != 0;
    // poll reports these even when neither reading nor writing was asked for, so Success can come
    // with hangup alone.
    r.hangup = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (ready) *ready = r;
    return SerialError::Success;
}

int SerialDevice::InputWaiting() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return -1;
    return n;
}

int SerialDevice::OutputWaiting() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0) return -1;
    return n;
}

int SerialDevice::Purge(bool input, bool output) {
    if (fd_ < 0) return SerialError::InvalidHandle;
    if (!input && !output) return SerialError::Success;
    // Flushing discards data: received but unread for input, written but unsent for output.
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, which) != 0) return errorFromErrno(errno);
    return SerialError::Success;
}

bool SerialDevice::ModemStatus(unsigned* bits) const {
    int m = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &m) != 0) return false;
    if (bits)
        *bits = ((m & TIOCM_CTS) ? ModemCts : 0u) | ((m & TIOCM_DSR) ? ModemDsr : 0u) |
                ((m & TIOCM_RNG) ? ModemRing : 0u) | ((m & TIOCM_CAR) ? ModemRlsd : 0u);
    return true;
}

// Copies the driver's counts of line changes and errors; callers find new events by comparing two
// readings.
bool SerialDevice::LineCounts(SerialLineCounts* counts) const {
    serial_icounter_struct c{};
    if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &c) != 0) return false;
    if (counts)
        *counts = {uint32_t(c.cts),     uint32_t(c.dsr),    uint32_t(c.rng),
                   uint32_t(c.dcd),     uint32_t(c.brk),    uint32_t(c.frame),
                   uint32_t(c.overrun), uint32_t(c.parity), uint32_t(c.buf_overrun)};
    return true;
}

bool SerialDevice::SetDtr(bool on) {
    int bit = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change just the bits in the mask, so RTS keeps its state.
    return fd_ >= 0 && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool SerialDevice::SetRts(bool on) {
    int bit = TIOCM_RTS;
    return fd_ >= 0 && ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool SerialDevice::SendBreak() {
    return fd_ >= 0 && ::tcsendbreak(fd_, 0) == 0;
}

} // namespace vkplatform
