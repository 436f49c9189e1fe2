/*
 * Turns a serial stream of TSIP reports into samples of up to fifteen pseudo-stations. Bytes go
 * from the port through fill into the framer; ParseBuffered takes whole reports out and
 * ParsePacket stores their values in the inherited GPS_Data fields, raising a flag for new
 * positions or satellites. WriteStations copies flagged data into samples_ and clears the flags.
 * Boot must succeed before Read does anything, since it sets up the line and allocates the
 * stations.
 */
#include "GPS_TSIP.h"

#include "MessageLog.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr double kDegToRad = 0.017453292519943295;

// Reads four bytes, high byte first: 41 20 00 00 gives 10.0. The caller must have checked that at
// + 3 lies inside the payload. The memcpy reinterprets the bits without breaking the aliasing
// rules.
float beFloat(const std::string& p, size_t at) {
    const uint32_t v = uint32_t(uint8_t(p[at])) << 24 | uint32_t(uint8_t(p[at + 1])) << 16 |
                       uint32_t(uint8_t(p[at + 2])) << 8 | uint32_t(uint8_t(p[at + 3]));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// High byte first and signed: FF FE gives -2.
int beInt16(const std::string& p, size_t at) {
    return int16_t(uint16_t(uint8_t(p[at]) << 8 | uint8_t(p[at + 1])));
}

int byteOf(const std::string& p, size_t at) {
    return uint8_t(p[at]);
}
} // namespace

// ---- TsipFramer

void TsipFramer::Feed(const char* bytes, size_t n) {
    // Old bytes give way to new ones: with 4000 buffered and 200 arriving, the 4000 are counted as
    // skipped and only the 200 stay. This bounds the buffer when no report ever completes.
    if (rx_.size() + n > kBufferLimit) {
        skipped_ += rx_.size();
        rx_.clear();
    }
    rx_.append(bytes, n < kBufferLimit ? n : kBufferLimit);
}

// Parses from the front of the buffer again on every call, so a report may arrive in pieces. The
// bytes 10 4B 01 10 10 02 10 03 give id 0x4B and payload 01 10 02. On false the id is untouched,
// but the payload may hold part of an unfinished report.
bool TsipFramer::Take(int* id, std::string* payload) {
    for (;;) {
        // a report starts with DLE and an id that is neither DLE nor ETX
        size_t start = 0;
        while (start + 1 < rx_.size() &&
               !(uint8_t(rx_[start]) == kDle && uint8_t(rx_[start + 1]) != kDle &&
                 uint8_t(rx_[start + 1]) != kEtx))
            ++start;
        if (start + 1 >= rx_.size()) {
            // keep a trailing DLE: its id may still come
            const size_t keep = !rx_.empty() && uint8_t(rx_.back()) == kDle ? 1 : 0;
            skipped_ += rx_.size() - keep;
            rx_.erase(0, rx_.size() - keep);
            return false;
        }
        skipped_ += start;
        rx_.erase(0, start);
        payload->clear();
        // The DLE and the id are already matched, so the payload starts at the third byte.
        size_t i = 2;
        bool broken = false;
        while (i < rx_.size()) {
            const uint8_t c = uint8_t(rx_[i]);
            if (c != kDle) {
                payload->push_back(char(c));
                ++i;
            } else if (i + 1 >= rx_.size()) {
                break; // the byte after a DLE has not come yet
            } else if (uint8_t(rx_[i + 1]) == kDle) {
                payload->push_back(char(kDle));
                i += 2;
            } else if (uint8_t(rx_[i + 1]) == kEtx) {
                *id = uint8_t(rx_[1]);
                rx_.erase(0, i + 2);
                return true;
            } else {
                broken = true; // a lone DLE: this report was cut, the next one starts here
                break;
            }
            // Without this limit a lost DLE ETX would let one report swallow those after it.
            if (payload->size() > kMaxReport) {
                broken = true;
                break;
            }
        }
        // The bytes stay buffered, starting at the report's DLE, for the next Feed.
        if (!broken) return false; // incomplete: wait for more
        // i is at least 2 here, so each retry shortens the buffer and the outer loop ends.
        skipped_ += i;
        rx_.erase(0, i);
    }
}

// ---- GPS_TSIP

GPS_TSIP::GPS_TSIP() {
    maxStations_ = 15;
    // Fifteen set bits, one for each of the fifteen stations: three for the fix and twelve for
    // satellites.
    availableStations_ = 0x7FFF;
    deviceRate_ = 5;
    components_ = 1;
    units_ = 2;
    protocol_ = 1;
    streamCommand_ = '6';
    stopCommand_ = '6';
    pollCommand_ = 'k';
    modelWord_ = 24;
    deviceCode_ = 0x0C00;
    name_ = ModelName(24);
}

unsigned GPS_TSIP::SetUnits(unsigned units) {
    // Factors from metres, indexed by the units code: inches, centimetres, metres. A code above 2
    // leaves both units and factor unchanged.
    static constexpr double kFactors[] = {39.37007874015748, 100.0, 1.0};
    if (units > 2) return units_;
    units_ = units;
    unitsFactor_ = kFactors[units];
    return units_;
}

int GPS_TSIP::SetProtocol(int p) {
    protocol_ = p;
    // Every protocol change moves the origin of the displacement to the present position.
    Rereference();
    return p;
}

int GPS_TSIP::ProtocolString(char* buf, int len) {
    static constexpr const char* kTexts[] = {"No Ref", "Ref First Fix", "Ref Offset"};
    if (!buf || len <= 0) return 0;
    const char* text = protocol_ >= 0 && protocol_ <= 2 ? kTexts[protocol_] : "Invalid";
    // The result is snprintf's, the length of the full text, so it can exceed what a short buffer
    // holds.
    return std::snprintf(buf, size_t(len), "%d: %s", protocol_, text);
}

bool GPS_TSIP::SetOffset(int station, const vctr6* o) {
    if (!o) return false;
    // x and y are latitude and longitude in degrees, z the altitude in metres. SetPosition makes
    // them the current position so that Rereference can copy them as the origin. positionUpdated_
    // is not raised, so this alone publishes no position.
    SetPosition(o->x * kDegToRad, o->y * kDegToRad, o->z, 0);
    Rereference();
    protocol_ = 2;
    return Tracker::SetOffset(station, o);
}

// Lengths are checked before any byte is read, because beFloat and byteOf do no checking. A
// refused report leaves the stored fields as they were.
bool GPS_TSIP::ParsePacket(int id, const std::string& p) {
    const size_t n = p.size();
    switch (id) {
    case 0x41:
        if (n != 10) return false;
        SetTime(beFloat(p, 0), beFloat(p, 6), beInt16(p, 4));
        return true;
    case 0x46:
        if (n != 2) return false;
        healthCode = byteOf(p, 0);
        // The masked bits stay in place, so healthBits45 is 0, 16, 32 or 48.
        healthBits01 = byteOf(p, 1) & 0x03;
        healthBits45 = byteOf(p, 1) & 0x30;
        return true;
    case 0x47: {
        if (n < 1) return false;
        const int count = byteOf(p, 0);
        // One count byte, then five bytes per satellite, a PRN and a float: three satellites need
        // 16 bytes.
        if (count > kSatellites || n != size_t(1 + 5 * count)) return false;
        for (int k = 0; k < count; ++k)
            SetSignalLevel(byteOf(p, size_t(1 + 5 * k)), beFloat(p, size_t(2 + 5 * k)));
        satellitesUpdated_ = true;
        return true;
    }
    case 0x4A:
        if (n != 20) return false;
        // The float at byte 12 is not used; the time of the fix is at 16.
        SetPosition(beFloat(p, 0), beFloat(p, 4), beFloat(p, 8), beFloat(p, 16));
        positionUpdated_ = true;
        return true;
    case 0x4B:
        if (n != 3) return false;
        machineId = byteOf(p, 0), status1 = byteOf(p, 1), status2 = byteOf(p, 2);
        return true;
    case 0x56:
        // Accepted by its length, with nothing stored.
        return n == 20;
    case 0x5C:
        if (n != 24) return false;
        SetSignalLevel(byteOf(p, 0), beFloat(p, 4));
        SetSatellitePosition(byteOf(p, 0), beFloat(p, 12), beFloat(p, 16));
        satellitesUpdated_ = true;
        return true;
    case 0x6D: {
        if (n < 17) return false;
        // The first byte holds the count in its high half and the fix mode in its low half: 0x64
        // means six satellites and mode 4, so 23 bytes in all.
        const int count = byteOf(p, 0) >> 4;
        if (n != size_t(17 + count)) return false;
        SetDop(beFloat(p, 1), beFloat(p, 5), beFloat(p, 9), beFloat(p, 13));
        SetSatelliteList(byteOf(p, 0) & 0x0F, count,
                         reinterpret_cast<const unsigned char*>(p.data() + 17));
        satellitesUpdated_ = true;
        return true;
    }
    case 0x82:
        if (n != 1) return false;
        differentialMode = byteOf(p, 0);
        return true;
    case 0x03:
    case 0xDC:
        return true;
    default:
        return false;
    }
}

int GPS_TSIP::ParseBuffered() {
    int accepted = 0, id = 0;
    std::string payload;
    while (framer_.Take(&id, &payload))
        if (ParsePacket(id, payload)) accepted += int(payload.size()) + 1;
    return accepted;
}

bool GPS_TSIP::fill(int waitMs) {
    return ReadWaiting(waitMs, [this](const char* b, size_t n) { framer_.Feed(b, n); });
}

int GPS_TSIP::Boot(int) {
    if (booted_) return 1;
    booted_ = 0;
    if (!IsOpen() && Status() != kSimulated) return 0;
    // the receiver speaks at 9600 baud whatever rate the port was opened at
    if (Baud() != kBaud) SetLineFormat(kBaud, 8, 0, 0, 0);
    if (BytesWaiting() > kPurgeAbove) Flush();
    // Half a report from before must not be joined to the bytes that come next.
    framer_.Clear();
    writeCommand('!');
    writeCommand('&');
    if (!WaitForInput(500, 10)) {
        setFailureText("The receiver sent no report.");
        return 0;
    }
    // the reports of the reply, up to a gap on the line, within a second
    int accepted = 0;
    const double end = ElapsedSeconds() + 1.0;
    while (ElapsedSeconds() < end && !HungUp() && !Pause(0)) {
        const bool more = fill(20);
        accepted += ParseBuffered();
        // Silence ends the wait only once a report was accepted; until then the receiver has the
        // full second.
        if (!more && accepted) break;
    }
    if (accepted == 0) {
        setFailureText("The receiver sent no TSIP report.");
        return 0;
    }
    writeCommand('%');
    deviceCode_ = 0x0C00 | 0x100000u;
    if (!AllocateStations(unsigned(maxStations_))) return 0;
    // Set last, so a failed allocation leaves the device unbooted and Read returns 0.
    booted_ = 1;
    return 1;
}

// Bit n of the mask stands for station n. A new fix with two satellites gives 0xF | 0x8 | 0x10 =
// 0x1F; the same satellites without a new fix give 0x18.
int GPS_TSIP::WriteStations() {
    int mask = 0x8;
    const double s = unitsFactor_;
    if (positionUpdated_ && !samples_.empty()) {
        vctr6& a = samples_[0];
        a.x = float(displacement.x * s), a.y = float(displacement.y * s),
        a.z = float(displacement.z * s);
        vctr6& b = samples_[1];
        // Distances go out in kilometres whatever the units; only the altitude follows
        // unitsFactor_.
        b.x = float(northDistance / 1000), b.y = float(eastDistance / 1000),
        b.z = float(altitude * s);
        vctr6& c = samples_[2];
        // latitudeDegrees has no sign but keeps its fraction, so the hemisphere letter is enough
        // to restore signed decimal degrees.
        c.x = float(latitudeHemisphere == 'S' ? -latitudeDegrees : latitudeDegrees);
        c.y = float(longitudeHemisphere == 'W' ? -longitudeDegrees : longitudeDegrees);
        c.z = float(altitude * s);
        mask = 0xF;
        positionUpdated_ = false;
    }
    if (satellitesUpdated_ && maxStations_ > 3) {
        // Satellites beyond the last station, from the thirteenth on, are left out.
        for (int k = 0; k < satelliteCount && k < kSatellites && 3 + k < maxStations_; ++k) {
            vctr6& v = samples_[size_t(3 + k)];
            const GpsSatellite& sat = satellites[k];
            v.x = float(satelliteCount), v.y = float(sat.prn);
            // A satellite without a level shows a DOP value instead, or 0 from the sixth on.
            v.z = sat.level != 0 ? sat.level : Dop(k);
            v.yaw = sat.elevation, v.pitch = sat.azimuth;
            mask |= 1 << (3 + k);
        }
        satellitesUpdated_ = false;
    }
    return mask;
}

int GPS_TSIP::Read(double* time) {
    if (!booted_) return 0;
    if (BytesWaiting() > kPurgeAbove) {
        Flush();
        // The framer is emptied along with the port, since the rest of its unfinished report has
        // just been thrown away.
        framer_.Clear();
        if (log_) log_->Format(-1, "GPS: more than %d bytes waiting, purged.", kPurgeAbove);
    }
    // the wait ends on a stop request (the port's waits ask the stop check)
    const double deadline = ElapsedSeconds() + kReadWaitMs / 1000.0;
    const size_t skippedBefore = framer_.Skipped();
    // Reports may be left in the framer from before, so they are parsed before any waiting.
    int accepted = ParseBuffered();
    while (!HungUp() && !Pause(0)) {
        // A position report counts 21 (20 payload bytes and the id), so one alone is enough to
        // finish once the line is empty.
        if (accepted > 20 && BytesWaiting() == 0) break;
        const int left = int((deadline - ElapsedSeconds()) * 1000) + 1;
        if (left <= 0) break;
        // a gap after accepted reports ends the burst
        fill(accepted ? 20 : (left < 50 ? left : 50));
        const int more = ParseBuffered();
        if (accepted && !more && BytesWaiting() == 0) break;
        accepted += more;
    }
    const size_t skipped = framer_.Skipped() - skippedBefore;
    if (skipped) {
        // Logged once per run of bad reads. The run ends with a read that accepts a report and
        // skips nothing; a silent read leaves it as it is.
        if (!inFailureRun_ && log_)
            log_->Format(-1, "GPS: %d bytes outside reports skipped.", int(skipped));
        inFailureRun_ = true;
    } else if (accepted) {
        inFailureRun_ = false;
    }
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    const int mask = WriteStations();
    if (time) *time = ElapsedSeconds();
    return accepted ? mask : 0;
}
