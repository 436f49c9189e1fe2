/*
 * Moves bytes between a serial device and two queues in memory, doing the device work inside the
 * caller's own calls. Write() queues bytes and pushes what the device takes at once; Read(),
 * Drain() and the waits loop around Pump(), which waits once and then serves both directions.
 * Input beyond the small receive window stays in the device until somebody reads. A port has to be
 * opened first, and closing it drops both queues.
 */
#include "rs232port.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using vkplatform::SerialDevice;
namespace SerialError = vkplatform::SerialError;

rs232port::~rs232port() {
    Close();
}

// A failure after the device was opened closes it again, so 0 leaves no half-configured port
// behind.
int rs232port::OpenPort(const char* name, int speed) {
    if (device_.Open(name, 4096, 128) != SerialError::Success) return 0;
    receive_.clear();
    receiveFull_ = false;
    if (device_.SetLine(speed, 8, vkplatform::ParityNone, vkplatform::StopOne) !=
            SerialError::Success ||
        device_.SetHandshake(2, 1024, 3968, 0xF7, 0xF8) != SerialError::Success) {
        device_.Close();
        return 0;
    }
    // These are the events that PollLineEvents() can report to Pump(), which turns them into
    // debugger text.
    device_.SetEventMask(CSerial::EvRxChar | CSerial::EvCts | CSerial::EvDsr | CSerial::EvRlsd |
                         CSerial::EvBreak | CSerial::EvErr | CSerial::EvRing);
    return 1;
}

int rs232port::Open(int port, int speed) {
    char name[32];
    std::snprintf(name, sizeof name, "COM%d", port);
    return OpenPort(name, speed);
}

int rs232port::Baud() {
    return device_.LineBaud();
}

// Uses nothing but its arguments. A break together with a CTS change and CTS on gives
// "[BREAK][CTS:on]" and a newline; no events give just the newline.
std::string rs232port::LineEventText(unsigned events, unsigned errors, bool cts, bool dsr,
                                     bool rlsd) {
    std::string t;
    auto onOff = [&](const char* line, bool on) {
        t += std::string("[") + line + (on ? ":on]" : ":off]");
    };
    if (events & CSerial::EvBreak) t += "[BREAK]";
    if (events & CSerial::EvCts) onOff("CTS", cts);
    if (events & CSerial::EvDsr) onOff("DSR", dsr);
    if (events & CSerial::EvRing) t += "[RING]";
    if (events & CSerial::EvRlsd) onOff("RLSD/CD", rlsd);
    if (events & CSerial::EvErr) {
        static constexpr struct {
            unsigned bit;
            const char* text;
        } kErrors[] = {
            {CSerial::CeBreak, "Break condition "},
            {CSerial::CeFrame, "Framing error "},
            {CSerial::CeIoe, "IO device error "},
            {CSerial::CeMode, "Unsupported mode "},
            {CSerial::CeOverrun, "Buffer overrun "},
            {CSerial::CeRxOver, "Input buffer overflow "},
            {CSerial::CeRxParity, "Input parity error "},
            {CSerial::CeTxFull, "Output buffer full "},
        };
        // The error bits are looked at only when the error event is set. Several at once are
        // listed in table order.
        t += "\n### ERROR: ";
        for (const auto& e : kErrors)
            if (errors & e.bit) t += e.text;
        t += "###\n";
    }
    return t + "\n";
}

// True means that bytes moved in at least one direction. A line event by itself is not progress,
// so callers that stop on false treat it like a time-out.
bool rs232port::Pump(int timeoutMs) {
    if (!device_.IsOpen()) return false;
    // With a full window the device must not be polled for input: it would be readable at once,
    // with no room to take anything, and the wait would not wait.
    const bool wantRead = receive_.size() < kReceiveWindow;
    const bool wantWrite = !transmit_.empty();
    SerialDevice::Ready ready;
    if (device_.Device().Wait(wantRead, wantWrite, timeoutMs, &ready) != SerialError::Success)
        return false;
    // line events other than received bytes go to the debugger output
    if (unsigned events = device_.PollLineEvents() & ~CSerial::EvRxChar) {
        const std::string text = LineEventText(events, device_.LineErrors(), device_.CtsOn(),
                                               device_.DsrOn(), device_.RlsdOn());
        vkplatform::DebugOutput(text.c_str());
    }
    bool progress = false;
    if (ready.readable && wantRead) progress |= FillReceiveQueue() > 0;
    if (ready.writable && wantWrite) progress |= PushWrites();
    return progress;
}

// Reads until the window is full or the device has no more. With 10 bytes queued it asks for at
// most 6, so the queue stays within 16.
size_t rs232port::FillReceiveQueue() {
    size_t total = 0;
    for (;;) {
        size_t room = kReceiveWindow > receive_.size() ? kReceiveWindow - receive_.size() : 0;
        if (!room) break;
        uint8_t b[kReceiveWindow];
        long n = device_.Device().Read(b, room);
        if (n <= 0) break;
        received_.fetch_add(uint32_t(n));
        receive_.insert(receive_.end(), b, b + n);
        total += size_t(n);
    }
    if (!receive_.empty()) receiveFull_ = receive_.size() >= kReceiveWindow;
    return total;
}

// The device may take part of a chunk. What it took is removed from the front and the rest waits,
// in order, for the next call.
bool rs232port::PushWrites() {
    bool moved = false;
    while (!transmit_.empty()) {
        size_t chunk = std::min(transmit_.size(), kWriteChunk);
        long n = device_.Device().Write(transmit_.data(), chunk);
        if (n <= 0) break;
        sent_.fetch_add(uint32_t(n));
        transmit_.erase(transmit_.begin(), transmit_.begin() + n);
        moved = true;
    }
    return moved;
}

// Takes the whole block or nothing. 1 means queued; bytes may still be here afterwards, and
// Drain() waits until the device has them.
int rs232port::Write(const void* bytes, int count, int* countOut, int timeoutMs) {
    if (countOut) *countOut = 0;
    if (count <= 0 || !bytes || !device_.IsOpen()) return 0;
    // The room grows to the largest block seen and stays there. A block of 300 raises it from 128
    // to 300; otherwise it could never fit and the loop below could not succeed.
    transmitRoom_ = std::max(transmitRoom_, size_t(count));
    // With room 128 and 100 bytes queued, a block of 40 finds 28 free and pumps until 88 or fewer
    // are left. The inner min keeps the unsigned subtraction from wrapping.
    while (transmitRoom_ - std::min(transmitRoom_, transmit_.size()) < size_t(count)) {
        if (!Pump(timeoutMs)) return 0;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    transmit_.insert(transmit_.end(), p, p + count);
    PushWrites();
    if (countOut) *countOut = count;
    return 1;
}

// Count may exceed the receive window, as the queue is emptied on each pass. Since the time-out
// bounds one wait, a slow trickle can make the whole call last longer. On 0, the bytes already
// copied are consumed and countOut tells how many.
int rs232port::Read(void* buffer, int count, int* countOut, int timeoutMs) {
    if (countOut) *countOut = 0;
    // Asking for zero bytes succeeds, even with a null buffer.
    if (count <= 0 || !buffer) return count == 0 ? 1 : 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int taken = 0;
    for (;;) {
        size_t n = std::min(receive_.size(), size_t(count - taken));
        if (n) {
            std::memcpy(p + taken, receive_.data(), n);
            receive_.erase(receive_.begin(), receive_.begin() + long(n));
            taken += int(n);
        }
        if (countOut) *countOut = taken;
        if (taken == count) return 1;
        if (!Pump(timeoutMs)) return 0;
    }
}

// Done when the device has accepted the bytes, which can be before they are on the wire. Arriving
// input also counts as progress and keeps the loop going.
int rs232port::Drain(int timeoutMs) {
    while (!transmit_.empty())
        if (!Pump(timeoutMs)) return 0;
    return 1;
}

// Consumes nothing; the bytes stay for Read(). Keep n at 16 or less, because the queue does not
// grow beyond its window and a larger n ends in 0.
int rs232port::WaitReceived(int timeoutMs, int n) {
    if (n <= 0) return 1;
    if (device_.IsOpen()) FillReceiveQueue();
    while (receive_.size() < size_t(n)) {
        if (!Pump(timeoutMs)) return receive_.size() >= size_t(n);
    }
    return 1;
}

// Sleeps while still moving bytes in both directions, so a pause does not stall a frame that is
// partly sent.
bool rs232port::SleepServiced(int milliseconds) {
    if (milliseconds < 0) return false;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Recomputed from the fixed end on each pass, so traffic does not lengthen the sleep.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return true;
        // a closed or hung-up device has nothing to service: wait in short steps
        if (!Pump(int(left)))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(left, 5)));
    }
}

int rs232port::Purge() {
    // Input only: bytes written have been taken by the device; flushing its output queue here
    // would recall bytes of a frame the peer has not read yet.
    device_.Device().Purge(true, false);
    receive_.clear();
    receiveFull_ = false;
    return 1;
}

// Bytes still in the transmit queue are lost. Call Drain() first when they matter; the destructor
// does not.
int rs232port::Close() {
    receive_.clear();
    receiveFull_ = false;
    transmit_.clear();
    device_.Close();
    return 1;
}

// Passes on the device's own result, to be compared with SerialError::Success, not the 1 or 0 of
// the other calls.
int rs232port::SetSoftwareFlow(uint8_t xon, uint8_t xoff) {
    return device_.SetHandshake(2, 1024, 3968, xon, xoff);
}

int rs232port::SetFlowOn(bool on) {
    return on ? device_.SetHandshake(2, 0, 0, 0, 0) : device_.SetHandshake(0, 0, 0, 0, 0);
}

// Never more than the window size, so this tells that input is waiting, not how much the device
// still holds.
int rs232port::Received() {
    if (device_.IsOpen()) FillReceiveQueue();
    return int(receive_.size());
}
