/*
 * Runs a one-station head tracker and turns its 16-byte binary records into position, angles and a
 * quaternion. Boot must succeed first: it runs the self-test, sets the timeouts and allocates the
 * station, and Read returns 0 until then. Read gathers bytes in rx_ and lets TakeRecord cut out a
 * record, which Decode scales through channels_ and turns to the mounting. protocol_ holds that
 * mounting orientation, 0 to 4, not a wire format; SetAlignment and SetStationMask choose it, and
 * SetOffset depends on it.
 */
#include "Logitech.h"

#include "MessageLog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr double kAngleScale = 0.00043633231950044053; // 1/40 degree
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kTwoPi = 6.2831855f;

struct SelfTestBit {
    const char* name;
    unsigned mask;
};
constexpr SelfTestBit kSelfTestBits[] = {
    {"SELF", 0x1},   {"MPU", 0x2},    {"EPROM", 0x4},    {"RAM", 0x8},       {"TFRAME", 0x10},
    {"MOUSE", 0x20}, {"PORT", 0x100}, {"EEPROM", 0x200}, {"TBDEFD", 0x3C00},
};

float wrap(float a) {
    if (a < 0) return a + kTwoPi;
    if (a > 3.14159265f) return a - kTwoPi;
    return a;
}

// channel of each component index x, y, z, yaw, pitch, roll
constexpr int kChannelOf[6] = {1, 0, 2, 5, 3, 4};
} // namespace

Logitech::Logitech() {
    deviceCode_ = 0x400;
    maxStations_ = 1;
    deviceRate_ = 50;
    components_ = 3;
    streamCommand_ = 'S';
    pollCommand_ = 'd';
    stopCommand_ = 'D';
    prePollCommand_ = '*';
    modelWord_ = 1025;
    protocol_ = 0;
    name_ = ModelName(4);
    availableStations_ = 1;
    Logitech::SetUnits(1);
}

// A raw position of 1000 becomes 2.54 with units 1, 0.0254 with units 3 and 1 otherwise. The
// negative scales flip z and yaw before Decode applies the orientation.
unsigned Logitech::SetUnits(unsigned units) {
    units_ = units;
    const float s = units == 1 ? 0.00254f : units == 3 ? 0.0000254f : 0.001f;
    channels_[0].scale = s;
    channels_[1].scale = s;
    channels_[2].scale = -double(s);
    channels_[3].scale = kAngleScale;
    channels_[4].scale = kAngleScale;
    channels_[5].scale = -kAngleScale;
    return 1;
}

// With one station there is nothing to select, so the mask picks the orientation: above 1 it is 1,
// else 0. This replaces what SetAlignment chose.
unsigned Logitech::SetStationMask(unsigned mask, int) {
    stationMask_ = 1;
    protocol_ = mask > 1 ? 1 : 0;
    return 1;
}

// Channel offsets are in the device's axes, so orientation 1 needs the reverse of the swap in
// Decode: x comes from channel 2 there, so o->x goes to channel 2. The mapping follows protocol_
// at the call, so choose the orientation first.
bool Logitech::SetOffset(int station, const vctr6* o) {
    if (!o) return false;
    if (protocol_ == 1) {
        channels_[1].offset = o->z, channels_[0].offset = -o->y, channels_[2].offset = o->x;
        channels_[5].offset = o->roll, channels_[3].offset = -o->pitch,
        channels_[4].offset = o->yaw;
    } else {
        channels_[1].offset = o->x, channels_[0].offset = o->y, channels_[2].offset = o->z;
        channels_[5].offset = o->yaw, channels_[3].offset = o->pitch, channels_[4].offset = o->roll;
    }
    return Tracker::SetOffset(station, o);
}

bool Logitech::SetOffsetComponent(int station, int index, double value) {
    if (index < 0 || index >= kChannels) return false;
    const int mapped = index < 6 ? kChannelOf[index] : index;
    channels_[mapped].offset = value;
    return Tracker::SetOffsetComponent(station, mapped, value);
}

// Reduces a direction to quarter turns: out[0] is the elevation, -1 to 1, and out[1] the azimuth,
// 0 to 3. It fails when either angle is more than 0.01 rad off an axis. For (0, -1, 0) the azimuth
// is -pi/2, which floors to -1 and becomes 3.
bool Logitech::AxisQuadrant(const vctr3* v, int out[2]) {
    if (!v) return false;
    const double len = std::sqrt(double(v->x) * v->x + double(v->y) * v->y);
    double a = 0;
    if (len >= 1.1920929e-7) {
        a = std::acos(v->x / len);
        if (v->y < 0) a = -a;
    }
    const double e = std::atan2(v->z, len);
    if (std::fabs(std::remainder(a, kHalfPi)) > 0.01 ||
        std::fabs(std::remainder(e, kHalfPi)) > 0.01)
        return false;
    // The added tolerance keeps an angle just under a quarter turn from being floored to the one
    // below.
    out[0] = int(std::floor((e + 0.01) / kHalfPi));
    out[1] = int(std::floor((a + 0.01) / kHalfPi));
    if (out[1] < 0) out[1] += 4;
    return true;
}

// Both axes must match a row: x along +z with y along +y selects orientation 1. A null vector or
// an unlisted pair returns 0 and leaves protocol_ as it was.
int Logitech::SetAlignment(int station, const vctr3* x, const vctr3* y) {
    if (station > 0) return 0;
    int qx[2], qy[2];
    if (!AxisQuadrant(x, qx) || !AxisQuadrant(y, qy)) return 0;
    struct Row {
        int ex, ax, ey, ay, orientation;
    };
    static constexpr Row kRows[] = {
        {1, 0, 0, 1, 1}, {0, 1, 0, 2, 2}, {0, 3, 0, 3, 4}, {0, 0, 0, 1, 0}, {0, 0, 0, 3, 3}};
    for (const Row& r : kRows)
        if (qx[0] == r.ex && qx[1] == r.ax && qy[0] == r.ey && qy[1] == r.ay) {
            protocol_ = r.orientation;
            return 1;
        }
    return 0;
}

std::string Logitech::SelfTestText(unsigned word) {
    std::string text;
    for (const SelfTestBit& b : kSelfTestBits) {
        if (!text.empty()) text += ',';
        text += b.name;
        text += (word & b.mask) ? "(*)" : "(0)";
    }
    return text;
}

// Passes when the whole word equals kSelfTestPass. Without an answer buf is left untouched, which
// lets Boot tell silence from a failed test.
bool Logitech::SelfTest(char* buf, int len) {
    Flush();
    rx_.clear();
    const char cmd[2] = {'*', 0x05};
    Write(cmd, 2);
    if (!ReceiveAtLeast(rx_, 2, 1000)) {
        rx_.clear();
        return false;
    }
    // The low byte comes first: 0xBF then 0x3F make 0x3FBF.
    const unsigned word = static_cast<unsigned char>(rx_[0]) | static_cast<unsigned char>(rx_[1])
                                                                   << 8;
    rx_.clear();
    if (buf && len > 0) {
        const std::string text = SelfTestText(word);
        int n = len - 1 < 79 ? len - 1 : 79;
        std::snprintf(buf, size_t(n + 1), "%s", text.c_str());
    }
    return word == kSelfTestPass;
}

int Logitech::Boot(int) {
    booted_ = 0;
    char text[80] = {};
    if (!SelfTest(text, sizeof text)) {
        if (text[0])
            setFailureText("Self-test failed: %s", text);
        else
            setFailureText("The tracker did not answer the self-test.");
        return 0;
    }
    Write("*D", 2);
    Write("*A", 2);
    const int baud = Baud() > 0 ? Baud() : 115200;
    // The time of about 20 characters in milliseconds, rounded up: 21 at 9600 baud.
    const unsigned t = unsigned(200000 / baud + 1);
    SetTimeouts(3 * t, int(t), int(2 * t));
    deviceCode_ = 1024;
    if (!AllocateStations(unsigned(maxStations_))) return -4;
    booted_ = 1;
    return 1;
}

int Logitech::DeviceStatus(char* buf, int len) {
    Flush();
    rx_.clear();
    Write("*m", 2);
    ReceiveAtLeast(rx_, 30, 100);
    if (!rx_.empty()) rx_[0] = char(rx_[0] & 0x7F);
    rx_.clear();
    return SelfTest(buf, len) ? 1 : 0;
}

// A record is a status byte, three signed positions of three bytes and three unsigned angles of
// two bytes, with seven data bits to a byte. The status is stored even when bit 0x20 discards the
// record.
bool Logitech::Decode(const unsigned char* r) {
    deviceStatus = r[0] & 0x7F;
    driverStatus_ = deviceStatus;
    if (r[0] & 0x20) return false;
    const unsigned char* p = r + 1;
    for (int k = 0; k < 3; ++k, p += 3) {
        int v = (p[0] & 0x7F) << 14 | (p[1] & 0x7F) << 7 | (p[2] & 0x7F);
        // Bit 20 is the sign: 7F 7F 7F reads as 0x1FFFFF and becomes -1.
        if (v & 0x100000) v -= 0x200000;
        channels_[k].raw = v;
    }
    for (int k = 3; k < 6; ++k, p += 2) channels_[k].raw = (p[0] & 0x7F) << 7 | (p[1] & 0x7F);
    if (samples_.empty()) return true;
    vctr6& s = samples_[0];
    s.x = channels_[1].Value();
    s.y = channels_[0].Value();
    s.z = channels_[2].Value();
    s.yaw = wrap(channels_[5].Value());
    s.pitch = wrap(channels_[3].Value());
    s.roll = wrap(channels_[4].Value());
    const float c = std::cos(s.yaw), sn = std::sin(s.yaw);
    // Rotates pitch and roll by the yaw: at 90 degrees pitch becomes -roll and roll the old pitch.
    // It must run before a case swaps axes or signs.
    auto level = [&] {
        const float p0 = s.pitch, r0 = s.roll;
        s.pitch = p0 * c - r0 * sn;
        s.roll = p0 * sn + r0 * c;
    };
    switch (protocol_) {
    case 0:
        level();
        break;
    case 1: {
        const float x = s.x, yaw = s.yaw;
        s.x = s.z, s.z = x, s.y = -s.y;
        s.yaw = s.roll, s.pitch = -s.pitch, s.roll = yaw;
        break;
    }
    case 2: {
        const float x = s.x, pitch = s.pitch;
        s.x = s.y, s.y = -x;
        s.yaw = s.yaw - 1.5707963705062866f;
        s.pitch = -s.roll, s.roll = pitch;
        break;
    }
    case 3:
        level();
        s.y = -s.y, s.z = -s.z, s.yaw = -s.yaw, s.pitch = -s.pitch;
        break;
    case 4: {
        level();
        const float x = s.x, pitch = s.pitch;
        s.x = -s.y, s.y = -x, s.z = -s.z, s.yaw = -s.yaw;
        s.pitch = -s.roll, s.roll = -pitch;
        break;
    }
    default:
        break;
    }
    // Built from the re-oriented angles, so it agrees with the sample; zero angles give 1, 0, 0,
    // 0.
    if (components_ && !quaternions_.empty()) {
        const double cy = std::cos(s.yaw / 2.0), sy = std::sin(s.yaw / 2.0),
                     cp = std::cos(s.pitch / 2.0), sp = std::sin(s.pitch / 2.0),
                     cr = std::cos(s.roll / 2.0), sr = std::sin(s.roll / 2.0);
        quaternions_[0] = {float(cy * cp * cr + sy * sp * sr), float(cy * cp * sr - sy * sp * cr),
                           float(cy * sp * cr + sy * cp * sr), float(sy * cp * cr - cy * sp * sr)};
    }
    return true;
}

// Relies on the top bit being set in a record's first byte and clear in the rest. An incomplete
// record stays in rx_ for the next call. skipped is added to, so the caller must start it at zero.
int Logitech::TakeRecord(size_t* skipped) {
    for (;;) {
        size_t start = 0;
        while (start < rx_.size() && !(rx_[start] & 0x80)) ++start;
        *skipped += start;
        rx_.erase(0, start);
        if (rx_.size() < size_t(kRecordLength)) return 0;
        size_t cut = 0;
        for (size_t i = 1; i < size_t(kRecordLength) && !cut; ++i)
            if (rx_[i] & 0x80) cut = i;
        if (cut) { // a sync byte inside: the record was cut short
            *skipped += cut;
            // The inner sync byte is kept, as it may start a whole record.
            rx_.erase(0, cut);
            continue;
        }
        const bool kept = Decode(reinterpret_cast<const unsigned char*>(rx_.data()));
        rx_.erase(0, size_t(kRecordLength));
        return kept ? 1 : -1;
    }
}

// Waits up to three frame times. A discarded record returns 0 like a missing one; -1 means a
// hang-up.
int Logitech::Read(double* time) {
    if (!booted_) return 0;
    if (currentMode_ == 0) Poll();
    const int frameMs = 1000 / (deviceRate_ > 0 ? deviceRate_ : 50) + LineMs(kRecordLength) + 5;
    const double deadline = ElapsedSeconds() + 3 * frameMs / 1000.0;
    size_t skipped = 0;
    int got = 0;
    while (!(got = TakeRecord(&skipped))) {
        if (HungUp() || ElapsedSeconds() >= deadline) break;
        const int left = int((deadline - ElapsedSeconds()) * 1000) + 1;
        ReadWaiting(left < 10 ? left : 10, rx_);
    }
    if (got == 1 && time) *time = ElapsedSeconds();
    if (skipped || got == 0) {
        // Logged once per run of bad reads; the run ends when a record decodes with nothing
        // skipped.
        if (!inFailureRun_ && log_)
            log_->Format(-1, "Logitech record incomplete: %d bytes without a whole record.",
                         int(skipped + rx_.size()));
        inFailureRun_ = true;
    } else if (got == 1) {
        inFailureRun_ = false;
    }
    // Back to idle, so that the next Read polls again.
    if (currentMode_ == pollCommand_) currentMode_ = 0;
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    return got == 1 ? 1 : 0;
}
