/*
 * Runs one serial device and reports results as error numbers instead of exceptions. Line activity
 * reaches the caller in two steps: WaitEvent gathers bits in events_, partly by comparing the
 * driver's counters with the snapshot in counts_, and TakeEvents hands them out through the mask.
 * Error bits follow a separate path through errors_ to LineErrors. Open must come first and resets
 * this state; the class takes no lock of its own, so calls from several threads need one outside.
 */
#include "CSerial.h"

#include <chrono>
#include <cstring>

using vkplatform::SerialDevice;
namespace SerialError = vkplatform::SerialError;

namespace {
using Clock = std::chrono::steady_clock;

// Gives the time left until a deadline, cut to whole milliseconds. A deadline that has passed
// gives 0, so a wait never gets a negative time from here.
int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}
} // namespace

// Inside a destructor the virtual call reaches CSerial::Close, not an override in a derived class,
// which must do its own closing work.
CSerial::~CSerial() {
    Close();
}

// A failed open leaves the remembered settings as they were. A queue size of 0 keeps the earlier
// one, and the event character and handshake values also survive a reopen.
int CSerial::Open(const char* name, int inQueue, int outQueue) {
    if (IsOpen()) return SerialError::AlreadyInitialized;
    int r = device_.Open(name);
    if (r != SerialError::Success) return r;
    if (inQueue) inQueue_ = inQueue;
    if (outQueue) outQueue_ = outQueue;
    eventMask_ = EvRxChar | EvBreak | EvErr;
    events_ = 0;
    errors_ = 0;
    counts_ = {};
    device_.LineCounts(&counts_); // what the driver counted before is not ours
    readTimeouts_ = 0;
    return SerialError::Success;
}

// Succeeds on a closed device too. errors_ is left alone, so LineErrors can still hand out the
// bits gathered before closing.
int CSerial::Close() {
    device_.Close();
    events_ = 0;
    return SerialError::Success;
}

int CSerial::SetLine(int speed, int dataBits, int parity, int stopBits) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    return device_.SetLine({speed, dataBits, parity, stopBits});
}

// With adjust false the character is stored but the mask stays as it is; an EvRxFlag bit set
// earlier is not removed.
int CSerial::SetEventChar(uint8_t character, bool adjust) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    eventChar_ = character;
    if (adjust) eventMask_ |= EvRxFlag;
    return SerialError::Success;
}

// The mask is applied when events are taken, not when they are gathered, so a change also affects
// bits already waiting in events_.
int CSerial::SetEventMask(unsigned mask) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    eventMask_ = mask;
    return SerialError::Success;
}

// Bits add up over several waits until TakeEvents clears them. When the wait fails or times out
// the counters are not read, so changes in them stay for the next poll.
int CSerial::WaitEvent(int milliseconds) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    SerialDevice::Ready ready;
    int r = device_.Wait(true, false, milliseconds, &ready);
    if (r != SerialError::Success) return r;
    if (ready.readable) events_ |= EvRxChar;
    if (ready.hangup) events_ |= EvErr;
    events_ |= PollLineEvents();
    return SerialError::Success;
}

// Zero means "keep the present value" for limits and characters, and these are looked at for kind
// 2 only. The limits are just remembered here; SetFlow receives the characters alone.
int CSerial::SetHandshake(int kind, int xonLimit, int xoffLimit, uint8_t xon, uint8_t xoff) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    switch (kind) {
    case 0:
        return device_.SetFlow(vkplatform::SerialFlow::None);
    case 1:
        return device_.SetFlow(vkplatform::SerialFlow::Hardware);
    case 2:
        if (xonLimit) xonLimit_ = xonLimit;
        if (xoffLimit) xoffLimit_ = xoffLimit;
        if (xon) xon_ = xon;
        if (xoff) xoff_ = xoff;
        return device_.SetFlow(vkplatform::SerialFlow::Software, xon_, xoff_);
    default:
        return SerialError::InvalidParameter;
    }
}

// Open puts this back to 0, so it has to be set again after each open.
int CSerial::SetReadTimeouts(int kind) {
    if (!IsOpen()) return SerialError::InvalidHandle;
    if (kind != 0 && kind != 1) return SerialError::InvalidParameter;
    readTimeouts_ = kind;
    return SerialError::Success;
}

// Asks the device each time instead of remembering what SetLine was given; -1 means that the
// reading failed.
int CSerial::LineBaud() const {
    vkplatform::SerialLine l;
    return device_.GetLine(&l) == SerialError::Success ? l.baud : -1;
}

int CSerial::LineDataBits() const {
    vkplatform::SerialLine l;
    return device_.GetLine(&l) == SerialError::Success ? l.dataBits : -1;
}

int CSerial::LineParity() const {
    vkplatform::SerialLine l;
    return device_.GetLine(&l) == SerialError::Success ? l.parity : -1;
}

int CSerial::LineStopBits() const {
    vkplatform::SerialLine l;
    return device_.GetLine(&l) == SerialError::Success ? l.stopBits : -1;
}

int CSerial::Handshake() const {
    int f = device_.Flow();
    if (f < 0) return -1;
    return f;
}

// Null text counts as zero bytes, which succeeds on an open device. The terminator is not sent.
int CSerial::WriteText(const char* text, int* written, int milliseconds) {
    return Write(text, text ? int(std::strlen(text)) : 0, written, milliseconds);
}

// Sends in pieces as the device accepts them, under one deadline for the whole call. With count 10
// and 6 bytes accepted at first, it waits for room and goes on with the 4 bytes from p + 6. The
// written count is updated after each piece, so it is right after a failure as well.
int CSerial::Write(const void* bytes, int count, int* written, int milliseconds) {
    if (written) *written = 0;
    if (!IsOpen()) return SerialError::InvalidHandle;
    if (count < 0 || (count > 0 && !bytes)) return SerialError::InvalidParameter;
    const auto* p = static_cast<const uint8_t*>(bytes);
    int done = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    while (done < count) {
        long n = device_.Write(p + done, size_t(count - done));
        if (n < 0) return SerialError::GenFailure;
        done += int(n);
        if (written) *written = done;
        // Leaves before the wait, so that a finished write can't be reported as a time-out.
        if (done == count) break;
        SerialDevice::Ready ready;
        if (device_.Wait(false, true, remainingMs(end), &ready) != SerialError::Success)
            return SerialError::Timeout;
    }
    return SerialError::Success;
}

// With 3 bytes waiting and count 8, mode 0 returns success and a count of 3. Mode 1 waits for the
// other 5 and, at the deadline, returns Timeout with the 3 bytes in the buffer and counted. In
// mode 0 success may therefore mean no bytes at all: check the count.
int CSerial::Read(void* buffer, int count, int* read, int milliseconds) {
    if (read) *read = 0;
    if (!IsOpen()) return SerialError::InvalidHandle;
    if (count < 0 || (count > 0 && !buffer)) return SerialError::InvalidParameter;
    auto* p = static_cast<uint8_t*>(buffer);
    int done = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    while (done < count) {
        long n = device_.Read(p + done, size_t(count - done));
        if (n < 0) return SerialError::GenFailure;
        done += int(n);
        if (read) *read = done;
        if (done == count || readTimeouts_ == 0) break;
        SerialDevice::Ready ready;
        if (device_.Wait(true, false, remainingMs(end), &ready) != SerialError::Success)
            return SerialError::Timeout;
    }
    return SerialError::Success;
}

int CSerial::Purge() {
    if (!IsOpen()) return SerialError::InvalidHandle;
    return device_.Purge(true, true);
}

// Tests for a difference, not for growth, so a counter that wraps past its maximum is still
// noticed. How far it moved is not reported. If only breaks goes from 2 to 3, the events are
// EvBreak and EvErr (0x00C0) and the error is CeBreak (0x0010).
unsigned CSerial::CountedEvents(const vkplatform::SerialLineCounts& was,
                                const vkplatform::SerialLineCounts& now, unsigned* errors) {
    struct Count {
        uint32_t vkplatform::SerialLineCounts::*count;
        unsigned event, error;
    };
    static constexpr Count kCounts[] = {
        {&vkplatform::SerialLineCounts::cts, EvCts, 0},
        {&vkplatform::SerialLineCounts::dsr, EvDsr, 0},
        {&vkplatform::SerialLineCounts::ring, EvRing, 0},
        {&vkplatform::SerialLineCounts::rlsd, EvRlsd, 0},
        {&vkplatform::SerialLineCounts::breaks, EvBreak | EvErr, CeBreak},
        {&vkplatform::SerialLineCounts::frame, EvErr, CeFrame},
        {&vkplatform::SerialLineCounts::overrun, EvErr, CeOverrun},
        {&vkplatform::SerialLineCounts::parity, EvErr, CeRxParity},
        {&vkplatform::SerialLineCounts::bufferOverrun, EvErr, CeRxOver},
    };
    unsigned events = 0, bits = 0;
    for (const Count& c : kCounts)
        if (now.*c.count != was.*c.count) events |= c.event, bits |= c.error;
    if (errors) *errors = bits;
    return events;
}

// Reports each change once, because counts_ moves on to the new reading. The returned events are
// the caller's to keep; only the error bits are stored here.
unsigned CSerial::PollLineEvents() {
    vkplatform::SerialLineCounts now;
    if (!IsOpen() || !device_.LineCounts(&now)) return 0;
    unsigned errors = 0;
    unsigned events = CountedEvents(counts_, now, &errors);
    counts_ = now;
    errors_ |= errors;
    return events;
}

unsigned CSerial::LineErrors() {
    PollLineEvents();
    unsigned e = errors_;
    errors_ = 0;
    return e;
}

// Bits outside the mask are cleared as well: with 0x0081 gathered and a mask of 0x0001 the result
// is 0x0001, and 0x0080 is gone.
unsigned CSerial::TakeEvents() {
    unsigned e = events_ & eventMask_;
    events_ = 0;
    return e;
}

// False means either that the line is off or that its state couldn't be read.
bool CSerial::modem(unsigned bit) const {
    unsigned bits = 0;
    return device_.ModemStatus(&bits) && (bits & bit);
}
