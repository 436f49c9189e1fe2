/*
 * Drives three small serial devices that answer requests with short binary records. Each class has
 * the same cycle: Boot talks to the device, allocates the one station and sets booted_; Read then
 * sends the poll command, collects a record of known length before a deadline, and turns its
 * low-byte-first counts into angles in samples_[0]. Read clears currentMode_ so that the next call
 * asks again, and returns 1 for a record, 0 for none and -1 after a hang-up. InterTrax also climbs
 * through the stages kept in stage_, from a slow line to a fast one.
 */
#include "SmallSerial.h"

#include "MessageLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace {
// The line rate assumed while a port has none.
constexpr int kFallbackBaud = 9600;

// Reads n bytes as they arrive, within ms; the number read.
int readArriving(vktrack::rs232port& port, void* out, int n, int ms) {
    auto* p = static_cast<unsigned char*>(out);
    int got = 0;
    // One deadline covers the whole record, so bytes that trickle in do not extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got < n) {
        const int waiting = port.BytesWaiting();
        if (waiting > 0) {
            // Asks for no more than is waiting or still wanted, so the read need not wait for
            // bytes and those beyond n stay in the port.
            const int r = port.Read(p + got, waiting < n - got ? waiting : n - got);
            if (r <= 0) break;
            got += r;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !port.WaitForInput(int(left), 1)) break;
    }
    return got;
}

// One byte within waitMs and its line time; -1 when none came.
int readByte(vktrack::rs232port& port, int waitMs) {
    if (!port.WaitForInput(waitMs + port.LineMs(1, kFallbackBaud), 1)) return -1;
    unsigned char c;
    // The byte is returned as 0 to 255, which keeps 0xFF distinct from the -1 for failure.
    return port.Read(&c, 1) == 1 ? c : -1;
}
} // namespace

// ---- FakeSpac

FakeSpac::FakeSpac() {
    name_ = ModelName(20);
    modelWord_ = 20;
    maxStations_ = 1;
    deviceRate_ = 30;
    components_ = 2;
    streamCommand_ = 0;
    pollCommand_ = 'd';
    stopCommand_ = 0;
    availableStations_ = 1;
    // The scale is pi/2000 radians per count, so 1000 counts are a quarter turn.
    for (int i = 0; i < 6; ++i) channels_[i].scale = 0.0015707963267948967, channels_[i].offset = 0;
}

int FakeSpac::SetProtocol(int protocol) {
    protocol_ = protocol;
    // The low byte of the word is the request character. The reply length belongs to it and is set
    // by DeviceStatus, which must run after a change before Read knows how much to collect.
    pollCommand_ = char(protocol & 0xFF);
    return protocol & 0xFF;
}

int FakeSpac::waitBytes(int count, int waitMs) {
    // the wait covers the reply's line time: 14 bytes at 9600 baud take 15 ms
    const double end = ElapsedSeconds() + (waitMs + LineMs(count, kFallbackBaud)) / 1000.0;
    int have = BytesWaiting();
    while (have < count && !HungUp()) {
        // Rounded up, so a last fraction of a millisecond is still waited for.
        const int left = int((end - ElapsedSeconds()) * 1000) + 1;
        if (left <= 0) break;
        WaitForInput(left, count);
        have = BytesWaiting();
    }
    // the reply may be longer than asked: once it is, let the rest of the burst arrive, with
    // gaps long enough for a loaded sender
    int gap = LineMs(2, kFallbackBaud) + 10;
    // The first round uses the short gap, which keeps a reply of the expected length quick. Each
    // round that brought more bytes is followed by one with the 60 ms gap, until a wait adds
    // nothing.
    for (int last = -1; have != last && !HungUp();) {
        if (last >= 0) gap = 60;
        last = have;
        WaitForInput(gap, have + 1);
        have = BytesWaiting();
    }
    return have;
}

int FakeSpac::DeviceStatus(char* buf, int len) {
    char own[32];
    // A caller's buffer of 32 bytes or less is left untouched and the text goes to the local one.
    char* text = buf && len > 32 ? buf : own;
    const int size = buf && len > 32 ? len : int(sizeof own);
    Flush();
    writeCommand(pollCommand_);
    // Asks for 14 bytes whatever the request, so that a longer reply can be told from the 12 bytes
    // of encoder data.
    const int waiting = waitBytes(14, 20);
    int result = 0;
    const char* what;
    switch (pollCommand_) {
    case 'a':
        dataLength_ = 2;
        result = waiting < 12 ? 2 : 0;
        what = "Alternate data only enabled.  ";
        break;
    case 'b':
        dataLength_ = 14;
        result = waiting >= 13 ? 3 : 0;
        what = "All data enabled.  ";
        break;
    case 'd':
        dataLength_ = 12;
        // Six 16-bit counts make exactly 12 bytes; 11 or 13 mean that the head is not answering
        // this request as expected.
        result = waiting == 12 ? 1 : 0;
        what = "Encoders only enabled.  ";
        break;
    default:
        what = "Unrecognized data request.  ";
        break;
    }
    deviceCode_ = (deviceCode_ & ~0xFFFFu) | 0x103;
    char full[96];
    std::snprintf(full, sizeof full, "%s%d bytes returned.", what, waiting);
    full[31] = 0;
    std::snprintf(text, size_t(size), "%s", full);
    // The reply was counted but not read; left in the port, it would be taken for stale input by
    // the next Read.
    Flush();
    return result;
}

int FakeSpac::Boot(int) {
    if (Baud() != baudWanted_) SetLineFormat(baudWanted_, 8, 0, 0, 0);
    int result = DeviceStatus(nullptr, 0);
    if (result) {
        FreeStations();
        AllocateStations(1);
        writeCommand('Z');
        // The status value tells which request was answered, while callers of Boot get a plain 1.
        result = 1;
    } else {
        setFailureText("The head did not answer the data request '%c'.", pollCommand_);
    }
    booted_ = result;
    return result;
}

void FakeSpac::Decode(const unsigned char* b, int n) {
    // Pairs the bytes low first and ignores an odd last one: 0xE8 0x03 is 1000, and 0xFF 0xFF is
    // -1 through the signed 16-bit cast.
    for (int k = 0; 2 * k + 1 < n && k < kChannels; ++k)
        channels_[k].raw = int16_t(uint16_t(b[2 * k] | b[2 * k + 1] << 8));
    if (samples_.empty()) return;
    channels_[4].raw = -channels_[4].raw;
    samples_[0].yaw = channels_[4].Value();
    samples_[0].pitch = channels_[5].Value();
}

bool FakeSpac::byteFollows() {
    // one and a half byte times, finer than the port's millisecond waits
    const int baud = Baud() > 0 ? Baud() : kBaud;
    const long ns = long(15.0e9 / baud);
    timespec wait{ns / 1000000000L, ns % 1000000000L};
    pollfd p{Handle(), POLLIN, 0};
    // ppoll also returns a positive value for a hang-up or an error, so a waiting byte is
    // confirmed separately.
    return Handle() >= 0 && ::ppoll(&p, 1, &wait, nullptr) > 0 && BytesWaiting() > 0;
}

int FakeSpac::drain(unsigned char* out, int have) {
    // the rest of a reply longer than asked: kept up to the reply limit, the rest dropped
    for (;;) {
        const int waiting = BytesWaiting();
        if (waiting > 0) {
            unsigned char sink[256];
            unsigned char* to = have < kMaxReply ? out + have : sink;
            const int room = have < kMaxReply ? kMaxReply - have : int(sizeof sink);
            // Qualified because the class's own Read(double*) hides the port's byte read. Bytes
            // beyond kMaxReply land in sink, which empties the port without overrunning out.
            const int r = rs232port::Read(to, waiting < room ? waiting : room);
            if (r <= 0) break;
            if (have < kMaxReply) have += r;
            continue;
        }
        if (HungUp() || !WaitForInput(kOversizeGapMs, 1)) break;
    }
    return have;
}

int FakeSpac::Read(double* time) {
    if (!booted_) return 0;
    unsigned char reply[kMaxReply];
    // bytes before the request: the last reply was longer than asked
    if (currentMode_ == 0 && BytesWaiting() > 0) {
        oversize_ = true;
        drain(reply, 0);
    }
    if (currentMode_ == 0) Poll();
    int n = readArriving(*this, reply, dataLength_, 20 + LineMs(dataLength_, kFallbackBaud));
    int result = 0;
    if (n > 0 && time) *time = ElapsedSeconds();
    // A length of 0, as after an unrecognized request, must not count as a complete record.
    if (n >= dataLength_ && dataLength_ > 0) {
        // a reply that goes on past its length: one byte time tells
        if (BytesWaiting() > 0 || (!oversize_ && byteFollows())) oversize_ = true;
        if (oversize_) n = drain(reply, n);
        Decode(reply, n);
        result = 1;
    } else if (log_ && n > 0) {
        log_->Format(-1, "Fakespace reply short: %d of %d bytes.", n, dataLength_);
    }
    Flush();
    currentMode_ = 0;
    // Checked last, so a hang-up returns -1 even when a record was decoded just before.
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    return result;
}

// ---- InterTrax

InterTrax::InterTrax() {
    name_ = ModelName(15);
    modelWord_ = 15;
    maxStations_ = 1;
    deviceRate_ = 38400;
    components_ = 2;
    streamCommand_ = '6';
    pollCommand_ = '3';
    stopCommand_ = '6';
    availableStations_ = 1;
}

bool InterTrax::readBytes(void* out, int n, int waitMs) {
    // A partial record counts as a failure, and the bytes that did arrive are consumed.
    return readArriving(*this, out, n, waitMs + LineMs(n, kFallbackBaud)) == n;
}

bool InterTrax::Connect() {
    stage_ = 0;
    // The failure code is stored before the attempt and replaced on success; the later steps do
    // the same with codes of their own, so an early return tells where it stopped.
    driverStatus_ = -1;
    SetLineFormat(1200, 8, 0, 0, 0);
    Pause(100);
    if (SetLineFormat(1200, 8, 0, 0, 1)) stage_ = 1, driverStatus_ = 1;
    return driverStatus_ == 1;
}

bool InterTrax::Handshake() {
    if (stage_ == 2) return true;
    // Each step first brings up the one before it, so calling SwitchToFast from stage 0 runs
    // Connect and Handshake too.
    if (stage_ != 1 && !Connect()) return false;
    driverStatus_ = -2;
    // The time of four 10-bit characters in milliseconds, rounded up: at 1200 baud 33 + 1 = 34,
    // which gives timeouts of 102, 34 and 68.
    const unsigned t = unsigned(40000 / (Baud() > 0 ? Baud() : 1200) + 1);
    SetTimeouts(3 * t, int(t), int(2 * t));
    Flush();
    writeCommand('c');
    if (readByte(*this, 80) == 'o') stage_ = 2, driverStatus_ = 1;
    return stage_ == 2;
}

bool InterTrax::SwitchToFast() {
    if (stage_ == 3) return true;
    if (stage_ != 2 && !Handshake()) return false;
    driverStatus_ = -3;
    Flush();
    writeCommand('d');
    // The echo still comes at the old rate, so it has to be read before the line changes to 38400.
    if (readByte(*this, 80) != 'd') return false;
    stage_ = 3;
    driverStatus_ = -5;
    if (SetLineFormat(38400, 8, 0, 0, 1)) {
        SetTimeoutsForChars(4);
        driverStatus_ = 1;
    }
    return driverStatus_ == 1;
}

int InterTrax::DeviceStatus(char* buf, int len) {
    deviceCode_ = (0x602u & ~0xF0000u) | 0x100000u;
    const bool wasFast = stage_ == 3;
    // Clearing the stage makes Handshake go through Connect, which puts the line back to 1200.
    if (wasFast) stage_ = 0; // the version is asked at 1200 baud
    if (!Handshake()) return driverStatus_;
    Flush();
    const char cmd[2] = {'v', 0};
    Write(cmd, 2);
    char echo[2] = {};
    if (!readBytes(echo, 2, 200)) return driverStatus_ = -11;
    if (buf && len >= 2) std::memcpy(buf, echo, 2);
    driverStatus_ = -11;
    unsigned char word[2];
    if (!readBytes(word, 2, 200)) return driverStatus_;
    driverStatus_ = -10;
    // Two words come between the echo and the version text. Both are read to reach the text, and
    // their contents are not used.
    if (!readBytes(word, 2, 200)) return driverStatus_;
    driverStatus_ = -12;
    char version[128] = {};
    if (!WaitForInput(400 + LineMs(50, kFallbackBaud), 1)) return driverStatus_;
    // Limits the read to the smaller of the caller's buffer and the local one.
    const int size = buf && len > 0 ? (len < int(sizeof version) ? len : int(sizeof version))
                                    : int(sizeof version);
    ReadUntil(version, size, 0);
    version[sizeof version - 1] = 0;
    if (buf && len > 0) std::snprintf(buf, size_t(len), "%s", version);
    const bool echoRight = echo[0] == 'v' && echo[1] == 0;
    // Restores the rate the line had before the query. Handshake has left stage 2, so this needs
    // just the 'd' exchange.
    if (wasFast && echoRight) return SwitchToFast() ? 1 : 0;
    driverStatus_ = 1;
    return 1;
}

int InterTrax::Boot(int) {
    booted_ = 0;
    char text[100] = {};
    // The order matters: the version is asked while the line is slow and the switch comes last.
    // The first step that fails ends the chain and leaves its code in driverStatus_.
    if (!Connect() || !Handshake() || DeviceStatus(text, sizeof text) != 1 || !SwitchToFast()) {
        setFailureText("InterTrax did not answer (stage %d, status %d).", stage_, driverStatus_);
        return driverStatus_;
    }
    // The scale is pi/32767, so a full positive count is half a turn and 8192 is about 45 degrees.
    // Pitch and roll have their sign reversed.
    channels_[0].scale = 9.587672516830327e-05;
    channels_[1].scale = -9.587672516830327e-05;
    channels_[2].scale = -9.587672516830327e-05;
    for (int i = 3; i < 6; ++i) channels_[i].scale = 9.587672516830327e-05;
    if (!AllocateStations(1)) return 0;
    booted_ = 1;
    return 1;
}

int InterTrax::Read(double* time) {
    if (!booted_) return 0;
    // each read asks for one record
    if (currentMode_ != pollCommand_) Poll();
    currentMode_ = 0;
    unsigned char b[6];
    if (!readBytes(b, 6, 200)) {
        if (HungUp()) {
            setFailureText("The device hung up.");
            return -1;
        }
        return 0;
    }
    if (time) *time = ElapsedSeconds();
    // Low byte first: 0x00 0x20 gives 8192. The signed cast turns 0xFFFF into -1 instead of 65535.
    for (int k = 0; k < 3; ++k) channels_[k].raw = int16_t(uint16_t(b[2 * k] | b[2 * k + 1] << 8));
    vctr6& s = samples_[0];
    s.yaw = channels_[0].Value(), s.pitch = channels_[1].Value(), s.roll = channels_[2].Value();
    return 1;
}

// ---- USDigital

USDigital::USDigital() {
    name_ = ModelName(36);
    modelWord_ = 36;
    maxStations_ = 1;
    deviceRate_ = 1200;
    components_ = 2;
    streamCommand_ = 0;
    pollCommand_ = 0x01;
    stopCommand_ = 0;
    availableStations_ = 1;
    // Half a degree per count in radians: 180 counts are a quarter turn and 720 a full one.
    const float offsets[1] = {0.0f}, scales[1] = {0.0087266462f};
    SetChannelCalibration(offsets, scales, 1);
}

int USDigital::OpenPort(const char* name, int, int bits, int parity, int stop) {
    // The caller's rate is ignored in favour of kBaud, and a port result other than 3 is reported
    // as 0.
    return rs232port::OpenPort(name, kBaud, bits, parity, stop) == 3 ? 1 : 0;
}

bool USDigital::Identify() {
    Flush();
    writeCommand('A');
    return readByte(*this, 50) == '4';
}

bool USDigital::SetCounter(int channel, int32_t value) {
    Flush();
    const uint32_t v = uint32_t(value);
    // The value goes out low byte first, 1000 as 0xE8 0x03 0x00 0x00, and the channel is reduced
    // to 0 to 7.
    const char cmd[6] = {0x22,         char(channel & 7), char(v),
                         char(v >> 8), char(v >> 16),     char(v >> 24)};
    Write(cmd, 6);
    // The confirmation has to be a nonzero byte; 0 and a missing answer both count as failure.
    return readByte(*this, 50) > 0;
}

int USDigital::Boot(int) {
    if (!IsOpen() && Status() != kSimulated) return 0;
    if (!Identify()) {
        setFailureText("The encoder interface did not identify itself.");
        return -1;
    }
    const char mode[2] = {0x66, 0x04};
    if (Write(mode, 2) != 2) return -2;
    // Zeroes the counter so that yaw is measured from the position at boot. The negative results
    // tell which step failed: identification, mode or reset.
    if (!SetCounter(1, 0)) {
        setFailureText("The encoder interface did not confirm the counter reset.");
        return -3;
    }
    // Boot may run again, so the stations of an earlier run are released first.
    FreeStations();
    AllocateStations(1);
    booted_ = 1;
    return 1;
}

int USDigital::Read(double* time) {
    if (!booted_) return 0;
    if (currentMode_ == 0) Poll();
    unsigned char b[4];
    int result = 0;
    if (readArriving(*this, b, 4, 20 + LineMs(4, kFallbackBaud)) == 4) {
        // Joined as unsigned values, because shifting a high top byte into the sign bit of an int
        // would overflow. Four bytes of 0xFF give -1.
        const int32_t count = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                      uint32_t(b[3]) << 24);
        channels_[0].raw = count;
        // Not wrapped: after two full turns, 1440 counts, yaw is about 12.57.
        samples_[0].yaw = float(count * channels_[0].scale + channels_[0].offset);
        if (time) *time = ElapsedSeconds();
        result = 1;
    }
    // Removes the late bytes of a short reply, which would otherwise shift the next record.
    Flush();
    currentMode_ = 0;
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    return result;
}
