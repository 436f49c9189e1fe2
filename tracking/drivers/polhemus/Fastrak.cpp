/*
 * Drives trackers of up to four stations with short text commands and turns their binary records
 * into samples and quaternions. Boot polls the device, reads the model from its status reply into
 * deviceCode_ and sets up stations, units and output from it; bit 0 of that code selects commands
 * that carry a station number. The setters keep protocol_, components_, terminator_ and
 * stationMask_ in step with the device, because parseRecord derives the record layout from them.
 * Command replies and data records share rx_, so a command that reads a reply empties it first or
 * afterwards. Read needs a completed Boot.
 */
#include "Fastrak.h"

#include "MessageLog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr double kDegToRad = 0.017453292;

// One model: code is compared with the low 16 bits of deviceCode_, and the other fields become the
// settings that ApplyModel makes.
struct ModelRow {
    int code, name, stations, rate, protocol;
    bool bits16;
};
constexpr ModelRow kModels[] = {
    {0x201, 8, 4, 120, 3, false},  {0x203, 9, 2, 30, 2, true},    {0x204, 10, 2, 60, 2, true},
    {0x209, 14, 4, 150, 3, false}, {0x219, 13, 4, 150, 3, false},
};
constexpr ModelRow kIsoTrak = {0x200, 2, 1, 30, 2, true};

// The text of a code is texts[code - first], so a range may span at most 12 codes; 85, in the
// range from 84, gives texts[1].
struct ErrorText {
    int first, last;
    const char* texts[12];
};
constexpr ErrorText kErrors[] = {
    {65,
     76,
     {"X Driver Linearity", "Y Driver Linearity", "Z Driver Linearity", "X Gain Linearity",
      "Y Gain Linearity", "Z Gain Linearity", "X Slope of Driver X Linearity Line",
      "Y Slope of Driver Y Linearity Line", "Z Slope of Driver Z Linearity Line",
      "X Slope of Coil / Receiver X Linearity", "Y Slope of Coil / Receiver Y Linearity",
      "Z Slope of Coil / Receiver Z Linearity"}},
    {84,
     90,
     {"Receiver PROM Error", "Transmitter PROM Error", "Receiver PROM Circuit Error",
      "Transmitter PROM Circuit Error", "Driver Characterization Validity",
      "Receiver Characterization Validity", "Receiver Coil Validity"}},
    {97,
     108,
     {"X Driver Limits Self-Calibration", "Y Driver Limits Self-Calibration",
      "Z Driver Limits Self-Calibration", "X Gain Limits Self-Calibration",
      "Y Gain Limits Self-Calibration", "Z Gain Limits Self-Calibration",
      "Coil Limits Self-Calibration", "Not Used in FASTRAK", "Not Used in FASTRAK",
      "A Signal Saturation", "A Low Signal", "A Maximum Signal Element Zero"}},
    {109,
     120,
     {"EEPROM Validity Checksum Error or Data Validity Discrepancy", "Reserved for Future Use",
      "Reserved for Future Use", "Reserved for Future Use", "Reserved for Future Use",
      "Reserved for Future Use", "Unit Normal Position Vector Reset (P/RNorm)",
      "Compensation Structure Errors.", "Compensation Point Not Within Mapped Bounds.",
      "No CRT Sync Signal Available", "Write Error on Configuration EEPROM.",
      "Receiver Out of Motion Box."}},
    {121, 122, {"Euler Angles Outside Allowed Angular Envelope.", "Unused, Reserved."}},
};

int byteAt(const std::string& s, size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
}

// The status byte of a record is a blank for no error, or a letter whose character code is looked
// up in kErrors.
bool validStatusByte(int c) {
    return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

const char* Fastrak::ErrorName(int code) {
    for (const auto& e : kErrors)
        if (code >= e.first && code <= e.last) return e.texts[code - e.first];
    return "Unknown error code.";
}

Fastrak::Fastrak() {
    name_ = ModelName(11);
    streamCommand_ = 'C';
    pollCommand_ = 'P';
    stopCommand_ = 'c';
}

void Fastrak::writeText(const std::string& s) {
    Write(s.data(), int(s.size()));
}

void Fastrak::sleepMs(int ms) {
    Pause(ms);
}

// Waits firstWaitMs for the first bytes, then reads on until the line is quiet for the time of 20
// characters plus 5 ms, or maxMs is over. Bytes are appended to rx_, so the result also counts
// what was there before.
size_t Fastrak::collect(int firstWaitMs, int maxMs) {
    const double end = ElapsedSeconds() + maxMs / 1000.0;
    if (!ReadWaiting(firstWaitMs, rx_)) return rx_.size();
    const int gap = LineMs(20) + 5;
    while (ElapsedSeconds() < end && !HungUp() && ReadWaiting(gap, rx_)) {
    }
    return rx_.size();
}

// Looks for signs of a live device: a typed reply, the start of an error-free data record, or a
// line end. Returns 0 for these, -2 after a hang-up, -3 for silence, -6 when the station list
// shows none on and -10 for other bytes.
int Fastrak::checkResponse(int timeoutMs) {
    collect(timeoutMs, timeoutMs + LineMs(250));
    if (rx_.empty()) return HungUp() ? -2 : -3;
    const std::string& r = rx_;
    for (size_t i = 0; i < r.size(); ++i) {
        const int c = byteAt(r, i), two = byteAt(r, i + 2);
        if (c == '2' && (two == '*' || two == 'E')) return 0;
        if (c == '2' && two == 'l') {
            int sum = 0;
            for (size_t k = i + 3; k < i + 7; ++k) sum += byteAt(r, k) < 0 ? 0 : byteAt(r, k);
            // Four '0' characters add up to 4 * 48 = 192, so a larger sum means that a station is
            // on; 1000 gives 193.
            return sum > 192 ? 0 : -6;
        }
        if (c == '0' && two == ' ') return 0;
        if (c == '\r' && byteAt(r, i + 1) == '\n') return 0;
    }
    return -10;
}

bool Fastrak::requestStatus(std::string& reply, int& reason) {
    reason = 0;
    Flush();
    rx_.clear();
    writeText("S");
    // a status record is 55 bytes; wait for the line to carry them
    collect(LineMs(60) + 200, LineMs(120) + 400);
    reply = rx_;
    rx_.clear();
    if (reply.empty()) {
        reason = HungUp() ? 1 : 2;
        return false;
    }
    return true;
}

// Builds deviceCode_ from the first status record in the reply, with the model in the low half and
// flags above it. The model is told by characters at fixed offsets from the '2', so the offsets
// must stay tied to p. error gets the pending bit error, 0 for none.
bool Fastrak::ParseStatus(const std::string& r, int* error) {
    for (size_t i = 0; i + 6 < r.size(); ++i) {
        if (r[i] == '2' && byteAt(r, i + 2) == 'l') {
            int sum = 0;
            for (size_t k = i + 3; k < i + 7; ++k) sum += byteAt(r, k) < 0 ? 0 : byteAt(r, k);
            deviceCode_ = (deviceCode_ & ~0x10000u) | (unsigned(sum & 1) << 16);
        }
    }
    for (size_t p = 0; p < r.size(); ++p) {
        if (r[p] != '2' || byteAt(r, p + 2) != 'S') continue;
        // every offset read below must have arrived: a short reply is not understood
        if (p + 54 >= r.size()) return false;
        unsigned bits = (p == 0 ? 1u : 0u);
        const int digit = byteAt(r, p + 5) - '0';
        if (digit > 0) bits |= unsigned(digit & 7) << 1;
        if (r[p + 54] == '\n') bits |= 0x10;
        unsigned model = 0x200;
        // A decimal point at either place sets bit 0, which the rest of the class tests to choose
        // the command form; a 5 at offset 16 then makes 0x203 out of 0x201.
        if (r[p + 18] == '.' || r[p + 16] == '.') {
            model |= 1;
            if (r[p + 16] == '5') model |= 2;
        } else if (r[p + 17] == '3' && r[p + 20] == '3') {
            model |= 4;
        }
        if (model & 1) {
            const size_t t = r[p + 22] == 'I' ? p + 22 : p + 21;
            if (r.compare(t, 2, "IS") == 0) {
                model |= 8;
                const int a = byteAt(r, t + 2) + byteAt(r, t + 3) + byteAt(r, t + 4);
                const int b = byteAt(r, t + 6) + byteAt(r, t + 7) + byteAt(r, t + 8);
                if (a == 150 || a == 241 || b == 150 || b == 241) model |= 0x10;
            }
        } else if (byteAt(r, 14) == '2') {
            return false;
        }
        deviceCode_ = (bits << 16) | model;
        if (error) *error = std::atoi(r.substr(p + 6, 3).c_str());
        return true;
    }
    return false;
}

// Asks for the status up to 16 times, clearing the reported bit error each time, until one comes
// without an error. buf gets that reply on success and the gathered failure text otherwise;
// replyText_ gets the last reply either way. deviceCode_ is reset and rebuilt here, so Boot
// applies the model after each successful call.
int Fastrak::DeviceStatus(char* buf, int len) {
    if (!active()) return 0;
    deviceCode_ = 0;
    std::string failure, reply;
    bool understood = false;
    int pass = 0;
    for (; pass < 16; ++pass) {
        int reason = 0;
        const bool got = requestStatus(reply, reason);
        int error = 0;
        understood = got && ParseStatus(reply, &error);
        if (!understood) {
            if (got) {
                if (log_)
                    log_->Format(0, "Failed. %d bytes read, reason: %d", int(reply.size()),
                                 reason ? reason : 5);
                failure += "Failed. " + std::to_string(reply.size()) +
                           " bytes read, reason: " + std::to_string(reason ? reason : 5) + "\n";
            }
            if (reply.empty() || reply[0] != 'F') {
                if (log_) log_->Add(0, "WaitForRX failed");
                failure += "WaitForRX failed.\n";
            }
            break;
        }
        if (error == 0) break;
        if (log_) log_->Format(0, "%d: Cleared bit error %d: %s", pass, error, ErrorName(error));
        failure += std::to_string(pass) + ": Cleared bit error " + std::to_string(error) + ": " +
                   ErrorName(error) + "\n";
        ClearBitError(error);
    }
    if (pass == 16) {
        understood = false;
        if (log_) {
            log_->Add(-16, "Maximum number of errors reached.");
            log_->Format(-16, "Status: %s", reply.c_str());
        }
        failure += "Maximum number of errors reached.  Current status: " + reply + "\n";
    }
    if (buf && len > 0) MessageLog::CopyText(buf, len, (understood ? reply : failure).c_str());
    MessageLog::CopyText(replyText_, sizeof replyText_, reply.c_str());
    return understood ? 1 : 0;
}

// Sends, for example, T85,0 and then waits about 20 characters' line time, 21 ms at 9600 baud,
// before the status is asked again. Codes outside 65 to 122 send nothing.
void Fastrak::ClearBitError(int code) {
    if (code == 0 || code < 65 || code > 122) return;
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "T%d,0\n", code);
    writeText(cmd);
    sleepMs(200000 / (Baud() > 0 ? Baud() : 115200) + 1);
}

// An unknown code gets the kIsoTrak row. stations may be null, as in Boot's second call, where the
// count is already in use.
void Fastrak::ApplyModel(int* stations) {
    const unsigned low = deviceCode_ & 0xFFFF;
    ModelRow row = kIsoTrak;
    for (const auto& m : kModels)
        if (unsigned(m.code) == low) row = m;
    deviceRate_ = row.rate;
    protocol_ = row.protocol;
    use16Bit_ = row.bits16;
    name_ = ModelName(row.name);
    // The model goes into the upper half, so SetUnits finds its bit 0 at 0x10000: 0x201 with 4
    // stations gives 0x02010004.
    modelWord_ = int((low << 16) + unsigned(row.stations));
    if (stations) *stations = row.stations;
}

// The order matters: output is stopped and the device polled before the status is read, the model
// is applied before the commands that depend on it, and a second status confirms the setup.
// booted_ is set near the end, so Read and the output setters refuse until then. A failure path
// must clear booting_ before it returns.
int Fastrak::Boot(int reset) {
    if (!IsOpen() && Status() != kSimulated) return 0;
    SetHardwareFlow(0);
    booting_ = true;
    booted_ = 0;
    FreeStations();
    writeText("c\r");
    Flush();
    rx_.clear();
    writeText("P");
    const int response = checkResponse(200);
    if (response != 0) {
        setFailureText("The tracker did not answer a poll (%d).", response);
        booting_ = false;
        return response;
    }
    if (reset) {
        Flush();
        writeText("\x19");
        sleepMs(2);
        writeText("S");
        // Up to 200 waits of 100 ms, 20 seconds, for the device to answer after the reset; a true
        // result from Pause ends the wait early.
        int waited = 0;
        while (BytesWaiting() == 0 && waited < 200 && !Pause(100)) ++waited;
        if (BytesWaiting() == 0) {
            booting_ = false;
            return -11;
        }
        Flush();
    }
    char status[2048] = {};
    if (!DeviceStatus(status, sizeof status)) {
        std::fprintf(stderr, "%s", status);
        booting_ = false;
        setFailureText("%s", status);
        // Silence on the first request leaves just the 18 characters of the WaitForRX line and
        // gives -1. Longer text gives -6, or -5 when bit 16 of deviceCode_ is set.
        return std::strlen(status) > 35 ? -6 + int((deviceCode_ >> 16) & 1) : -1;
    }
    if (!(deviceCode_ & 0x200)) {
        booting_ = false;
        return -7;
    }
    int n = 1;
    ApplyModel(&n);
    // Models with bit 0 are set up station by station; the others take one command for the whole
    // device.
    if (deviceCode_ & 1) {
        SendCommand(terminator_ ? "O1, 2, 4,1\r" : "O1,2,4\r", 15, n);
        SendCommand("R1\r", 15, n);
        if ((deviceCode_ & 0xFFFF) == 0x201) SendCommand("N1,0,0,0\r", 15, n);
    } else {
        writeText("K");
        sleepMs(2);
        writeText("R1\r");
        sleepMs(2);
        writeText(terminator_ ? "O2,4,1\r" : "O2,4\r");
        sleepMs(2);
    }
    components_ = 3;
    maxStations_ = n; // the station commands below address n stations
    SetStationMask(stationMask_, n);
    SetUnits(units_);
    writeText("f");
    sleepMs(2);
    writeText("c");
    sleepMs(2);
    // Drops replies to the setup commands, so that they do not mix with the second status.
    Flush();
    rx_.clear();
    char again[128] = {};
    if (!DeviceStatus(again, sizeof again)) {
        booting_ = false;
        return -8;
    }
    ApplyModel(nullptr);
    if (!AllocateStations(unsigned(n))) {
        booting_ = false;
        return -9;
    }
    UpdateRecordLength();
    booted_ = 1;
    availableStations_ = (1u << maxStations_) - 1;
    booting_ = false;
    return 1;
}

// cmd must have its station digit as the second character: for station 3, l1,1 goes out as l3,1,
// and from station 10 on a letter is used. Bit j - 1 of the mask selects station j, and a count of
// 0 means maxStations_. The result is count + 1, whatever the mask selected.
int Fastrak::SendCommand(const char* cmd, int stationMask, int count) {
    if (!active() || !cmd) return 0;
    if (count == 0) count = maxStations_;
    char text[256];
    MessageLog::CopyText(text, sizeof text, cmd);
    for (int j = 1; j <= count && j <= kMaxStations; ++j) {
        if (!(unsigned(stationMask) & (1u << (j - 1)))) continue;
        if (text[0] && text[1]) text[1] = char(j < 10 ? '0' + j : 'A' + j - 10);
        writeText(text);
        sleepMs(8);
    }
    return count + 1;
}

// Reads the on/off flags after a '2', one character and an 'l': 21l1010 with a line end and count
// 4 gives 5. On failure *read is not written.
bool Fastrak::ParseStationReply(const std::string& reply, int count, unsigned* read) {
    const size_t at = reply.find('l');
    if (at == std::string::npos || at < 2 || reply[at - 2] != '2') return false;
    unsigned bits = 0;
    int named = 0;
    for (size_t i = at + 1; i < reply.size() && named < count && named < 32; ++i, ++named) {
        const char c = reply[i];
        if (c == '\r' || c == '\n') break;
        if (c == '1')
            bits |= 1u << named;
        else if (c != '0')
            return false;
    }
    if (named == 0) return false;
    // A reply cut off before its line end is not read as a short station list.
    if (named < count && at + 1 + size_t(named) >= reply.size()) return false;
    *read = bits;
    return true;
}

// Returns the mask now in force, which may differ from the request. A mask of 0 changes nothing,
// and bits from count up are cut off. Without a readable reply the request is taken as done.
unsigned Fastrak::SetStationMask(unsigned mask, int count) {
    if (!active()) return stationMask_;
    if (count == 0) count = maxStations_;
    if (deviceCode_ & 8) return stationMask_; // InterSense models keep their stations
    if (mask == 0 || count <= 0) return stationMask_;
    if (count < 32) mask &= (1u << count) - 1;
    Flush();
    rx_.clear();
    if (deviceCode_ & 1) {
        SendCommand("l1,1\r", int(mask), count);
        SendCommand("l1,0\r", int(~mask), count);
        writeText("l1\r");
    } else {
        writeText("l\r");
    }
    sleepMs(8);
    collect(LineMs(count + 5) + 50, LineMs(count + 5) + 200);
    unsigned state = mask;
    unsigned read = 0;
    if (ParseStationReply(rx_, count, &read)) {
        if (deviceCode_ & 1) {
            // The device's own answer counts, so that Read does not wait for a station that stayed
            // off.
            state = read;
        } else {
            // The same command switches a station on or off, so it goes just to those whose state
            // differs: read 1 and mask 3 send l2.
            for (int i = 0; i < count; ++i)
                if (((read ^ mask) >> i) & 1) SendCommand("l1\r", 1 << i, 0);
        }
    }
    rx_.clear();
    stationMask_ = state;
    UpdateRecordLength();
    return stationMask_;
}

// Divides the full-scale value by the raw range. 118.11 times 2.54 is 300, so a 16-bit raw of
// 16384 gives 150 with units 1 and 1.5 with units 3. protocol_ and modelWord_ are read here, so
// Boot calls this after ApplyModel. Records of 32-bit floats do not use these scales.
unsigned Fastrak::SetUnits(unsigned units) {
    writeText(units ? "u" : "U");
    sleepMs(2);
    const double divisor = protocol_ == 1 ? 8192 : 32768;
    double position = (modelWord_ & 0x10000) ? 118.11023622047244 : 65.48;
    if (units) position *= 2.54;
    if (units & 2) position *= 0.01;
    const double angle = (modelWord_ & 0x10000) ? 3.141592653589793 : 4.0;
    for (int i = 0; i < kChannels; ++i)
        channels_[i].scale = i < 3 ? position / divisor : i < 6 ? angle / divisor : 1 / divisor;
    return units_ = units;
}

// Before Boot the choice is just stored; Boot puts it into its output command.
int Fastrak::SetTerminator(int on) {
    if (booted_) SetOutputList(protocol_, components_, on, 0xFFFF);
    terminator_ = on;
    UpdateRecordLength();
    return 1;
}

unsigned Fastrak::SetComponents(unsigned mask) {
    if (!booted_) return 0;
    SetOutputList(protocol_, mask, terminator_, 0xFFFF);
    return 1;
}

// Returns the protocol in effect, or 0 when refused. Models with bit 0 refuse 2; on the others 3
// becomes 2.
int Fastrak::SetProtocol(int protocol) {
    if (!booted_ || protocol < 1 || protocol > 3) return 0;
    if (deviceCode_ & 1) {
        if (protocol == 2) return 0;
        if (protocol == 3)
            SendCommand(terminator_ ? "O1, 2, 4,1\r" : "O1,2,4\r", 0xFFFF, 0);
        else
            SendCommand(terminator_ ? "O1,18,19,1\r" : "O1,18,19\r", 0xFFFF, 0);
    } else {
        writeText(terminator_ ? "O2,4,1\r" : "O2,4\r");
        if (protocol == 3) protocol = 2;
    }
    protocol_ = protocol;
    SetOutputList(protocol_, components_, terminator_, 0xFFFF);
    return protocol_;
}

// Components 3 with protocol 3 give "O1, 2, 4" on a model with bit 0, and "O1, 2, 4,1" with a
// terminator. For its other protocols, items 18, 19 and 20 replace 2, 4 and 11.
int Fastrak::SetOutputList(int protocol, unsigned components, int terminator, int stationMask) {
    if (!booted_) return 0;
    components_ = components & 0x8007;
    terminator_ = terminator;
    const bool fastrak = deviceCode_ & 1;
    if (!fastrak && protocol == 3) protocol = 2;
    protocol_ = protocol;
    const bool ascii = !fastrak || protocol == 3;
    std::string cmd = fastrak ? "O1," : "O";
    if (components & 1) cmd += ascii ? " 2," : "18,";
    if (components & 2) cmd += ascii ? " 4," : "19,";
    if (components & 4) cmd += ascii ? "11," : "20,";
    if (terminator)
        cmd += "1";
    else if (cmd.back() == ',')
        cmd.pop_back();
    cmd += "\r";
    if (fastrak)
        SendCommand(cmd.c_str(), stationMask, 0);
    else
        writeText(cmd);
    sleepMs(50);
    // The reply to this query is read and dropped, so that it does not end up in front of the next
    // data record.
    writeText(fastrak ? "O1\r" : "O\r");
    sleepMs(50);
    collect(LineMs(12) + 20, LineMs(12) + 60);
    rx_.clear();
    UpdateRecordLength();
    return 1;
}

// Must run after a change to components_, protocol_, terminator_, stationMask_ or maxStations_. A
// record is a 3-byte header, the values and an optional line end: position and angles as 4-byte
// values from two stations, without terminator, make (6 * 4 + 3) * 2 = 54.
void Fastrak::UpdateRecordLength() {
    const unsigned c = components_;
    valuesPerRecord_ = ((c & 1) ? 3 : 0) + ((c & 2) ? 3 : 0) + ((c & 4) ? 4 : 0);
    const int bytes = (protocol_ == 2 || protocol_ == 1) ? 2 : 4;
    int stations = 0;
    for (int s = 0; s < maxStations_ && s < 32; ++s)
        if (stationMask_ & (1u << s)) ++stations;
    recordLength_ = (valuesPerRecord_ * bytes + 3 + (terminator_ ? 2 : 0)) * stations;
}

int Fastrak::SetFilter(int, float, float, float, float) {
    return 0;
}

int Fastrak::SetSync(int mode) {
    if (mode < 0 || mode > 2) return 0;
    const char cmd[] = {'y', char('0' + mode), '\r', 0};
    writeText(cmd);
    return 1;
}

int Fastrak::SetHemisphere(int station, const vctr3* zenith) {
    if (!zenith) return 0;
    char cmd[96];
    // station s of the server is device station s + 1
    std::snprintf(cmd, sizeof cmd, "H%1d,%.1f,%.1f,%.1f\r", ((station < 0 ? 0 : station) + 1) & 7,
                  zenith->x, zenith->y, zenith->z);
    if (station >= 0)
        writeText(cmd);
    else
        SendCommand(cmd, 0xFFFF, 0);
    return 1;
}

// station counts from 0, and -1 means all stations; models without bit 0 get station 0. Returns
// the device number of the last station addressed, or 0 when an argument is refused.
int Fastrak::SendAlignment(int station, const vctr3* origin, const vctr3* xPoint,
                           const vctr3* yPoint) {
    if (!origin || !xPoint || !yPoint || station < -1 || station > maxStations_) return 0;
    if (!(deviceCode_ & 1)) station = 0;
    vctr3 pts[2] = {*xPoint, *yPoint};
    for (auto& p : pts) {
        const double sq = double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z;
        // Points nearer than 100 to zero are taken as directions and pushed out: (0.5, 0, 0) is
        // first made unit length and becomes (200, 0, 0), while (50, 0, 0) becomes (10000, 0, 0).
        // A zero vector stays zero, without a division.
        if (sq < 10000) {
            if (sq < 1 && sq > 0) {
                const double l = std::sqrt(sq);
                p = {float(p.x / l), float(p.y / l), float(p.z / l)};
            }
            p = {p.x * 200, p.y * 200, p.z * 200};
        }
    }
    int last = 0;
    const int first = station == -1 ? 1 : station + 1;
    const int end = station == -1 ? maxStations_ : station + 1;
    for (int s = first; s <= end; ++s) {
        char cmd[192];
        std::snprintf(cmd, sizeof cmd, "A%d, %.4f,%.4f,%.4f, %.4f,%.4f,%.4f, %.4f,%.4f,%.4f\r", s,
                      origin->x, origin->y, origin->z, pts[0].x, pts[0].y, pts[0].z, pts[1].x,
                      pts[1].y, pts[1].z);
        writeText(cmd);
        last = s;
    }
    return last;
}

int Fastrak::SetAlignment(int station, const vctr3* x, const vctr3* y) {
    const vctr3 origin{};
    return SendAlignment(station, &origin, x, y);
}

// The two points are the x and y axes of the yaw, pitch, roll rotation: a yaw of 90 degrees gives
// (0, 1, 0) and (-1, 0, 0), which SendAlignment scales up.
int Fastrak::SetAlignmentFrame(int station, const vctr6* f) {
    if (!f) return 0;
    const double cy = std::cos(f->yaw), sy = std::sin(f->yaw), cp = std::cos(f->pitch),
                 sp = std::sin(f->pitch), cr = std::cos(f->roll), sr = std::sin(f->roll);
    const vctr3 origin{f->x, f->y, f->z};
    const vctr3 x{float(cy * cp), float(sy * cp), float(-sp)};
    const vctr3 y{float(cy * sp * sr - sy * cr), float(sy * sp * sr + cy * cr), float(cp * sr)};
    return SendAlignment(station, &origin, &x, &y);
}

int Fastrak::ResetAlignment(int station) {
    const vctr3 origin{}, x{1, 0, 0}, y{0, 1, 0};
    return SendAlignment(station, &origin, &x, &y);
}

bool Fastrak::SendString(const char* text) {
    if (text) writeText(text);
    writeText("\r\n");
    return true;
}

int Fastrak::ProtocolString(char* buf, int len) {
    static constexpr const char* kWords[] = {"Invalid", "14 bit", "16 bit", "32 bit"};
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%d: %s", protocol_,
                      kWords[protocol_ >= 1 && protocol_ <= 3 ? protocol_ : 0]);
    return protocol_;
}

// Logs a station's error when it changes, not per sample. The count restarts at 1 because the
// current sample belongs to the new run.
void Fastrak::noteError(int s, int code) {
    if (s < 0 || s >= kMaxStations) return;
    if (code == lastError_[s]) {
        ++errorSamples_[s];
        return;
    }
    if (log_) {
        if (code)
            log_->Format(-code, "Sensor %d: Error #%d: %s (after %d valid samples)", s + 1, code,
                         ErrorName(code), errorSamples_[s]);
        else
            log_->Format(0, "Sensor %d: No Errors.  (after %d error samples)", s + 1,
                         errorSamples_[s]);
    }
    lastError_[s] = code;
    errorSamples_[s] = 1;
}

// Returns 1 for a decoded record, 0 when more bytes are needed and -1 when rx_ does not start with
// a valid record of station s. Bytes are removed on success only, so after -1 Read must drop some.
// The sample changes once the whole record has passed its checks.
int Fastrak::parseRecord(int s, bool lastOfFrame) {
    const int bytes = protocol_ == 3 ? 4 : 2;
    const size_t body = size_t(valuesPerRecord_ * bytes);
    const size_t length = 3 + body + (terminator_ ? 2 : 0);
    if (rx_.size() < 2) return 0;
    if (rx_[0] != '0' || rx_[1] != char('1' + s)) return -1;
    if (rx_.size() < length) return 0;
    // Without a terminator the next record's start confirms the length, when it is there.
    const bool confirmed = rx_.size() > length;
    if (!terminator_ && confirmed && rx_[length] != '0') return -1;
    // Between stations the next record's first byte can be awaited; after the last one nothing
    // more may come, so that record is taken unconfirmed.
    if (!terminator_ && !confirmed && !lastOfFrame) return 0;
    const int status = static_cast<unsigned char>(rx_[2]);
    if (!validStatusByte(status)) return -1;
    if (terminator_ && (rx_[length - 2] != '\r' || rx_[length - 1] != '\n')) return -1;
    float values[10] = {};
    const char* p = rx_.data() + 3;
    const unsigned c = components_;
    const int groups[3] = {(c & 1) ? 3 : 0, (c & 2) ? 3 : 0, (c & 4) ? 4 : 0};
    const int firstChannel[3] = {0, 3, 6};
    int k = 0;
    for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < groups[g]; ++i, ++k) {
            const int channel = firstChannel[g] + i;
            if (bytes == 4) {
                float v;
                std::memcpy(&v, p + 4 * k, 4);
                // a value the device cannot send marks a record cut or shifted on the line
                if (!std::isfinite(v) || (v != 0 && std::fabs(v) < 1e-8f) || std::fabs(v) > 1e5f)
                    return -1;
                if (g == 1) {
                    if (std::fabs(v) > 360.0f) return -1;
                    v *= float(kDegToRad);
                } else if (g == 0 && (units_ & 2)) {
                    // SetUnits sends the same u for units 1, 2 and 3, so the factor that bit 1
                    // asks for is applied here.
                    v *= 0.01f;
                } else if (g == 2 && std::fabs(v) > 1.001f) {
                    return -1;
                }
                values[channel] = v;
            } else if (protocol_ == 1 && (deviceCode_ & 0xFFFF) == 0x201) {
                const unsigned char b0 = static_cast<unsigned char>(p[2 * k]);
                const unsigned char b1 = static_cast<unsigned char>(p[2 * k + 1]);
                // The top bit must be set in the first byte of the values and clear in the rest;
                // otherwise the bytes are out of step.
                if (((b0 & 0x80) != 0) != (k == 0) || (b1 & 0x80)) {
                    if (log_)
                        log_->Format(-1, "Syc bit invalid in 14 bit read. %c%c",
                                     b0 & 0x80 ? '1' : '0', b1 & 0x80 ? '1' : '0');
                    return -1;
                }
                // Seven bits come from each byte, with bit 6 of the second as the sign: 7F 7F
                // gives -1 * 128 + 127 = -1. The range is -8192 to 8191, hence the divisor in
                // SetUnits.
                int raw = (int((b1 & 0x7F) ^ 0x40) - 0x40) * 128 + (b0 & 0x7F);
                channels_[channel].raw = raw;
                values[channel] = channels_[channel].Value();
            } else {
                int16_t raw;
                std::memcpy(&raw, p + 2 * k, 2);
                channels_[channel].raw = raw;
                values[channel] = channels_[channel].Value();
            }
        }
    }
    vctr6& sample = samples_[size_t(s)];
    if (c & 1) sample.x = values[0], sample.y = values[1], sample.z = values[2];
    if (c & 2) sample.yaw = values[3], sample.pitch = values[4], sample.roll = values[5];
    if (c & 4) quaternions_[size_t(s)] = {values[6], values[7], values[8], values[9]};
    const vctr6 offset = OffsetCopy(unsigned(s));
    sample.Add(offset);
    // Add works on the sample, so a half-turn roll offset is applied to the quaternion separately.
    if ((c & 4) && std::fabs(std::fabs(offset.roll) - 3.14159265f) < 0.0001f) {
        quaternion& q = quaternions_[size_t(s)];
        q = {-q.x, q.w, q.z, -q.y}; // q x (0, 1, 0, 0)
    }
    noteError(s, status == ' ' ? 0 : status);
    rx_.erase(0, length);
    return 1;
}

// Returns a mask of the stations decoded, 0 when none came in time and -1 after a hang-up, even if
// some were decoded before it. A lost station leaves its bit clear: records of stations 1 and 3
// alone give 5.
int Fastrak::Read(double* time) {
    if (!booted_) return 0;
    if (currentMode_ == 0) {
        Poll();
        WaitForInput(200, 3);
    }
    int last = -1;
    for (int s = 0; s < maxStations_ && s < 32; ++s)
        if (stationMask_ & (1u << s)) last = s;
    if (last < 0) return 0;
    // A frame's bytes take their line time; the device sends a frame per rate period.
    const int frameMs = (Rate() > 0 ? 1000 / Rate() : 100) + LineMs(recordLength_) + 5;
    const double deadline = ElapsedSeconds() + 3 * frameMs / 1000.0;
    int mask = 0;
    bool stamped = false;
    size_t skipped = 0;
    int s = 0;
    while (s <= last) {
        if (!(stationMask_ & (1u << s))) {
            ++s;
            continue;
        }
        // a record of some station: resynchronise on it, or on the next start byte
        if (rx_.size() >= 2 && rx_[0] == '0' && rx_[1] >= '1' && rx_[1] < char('1' + last + 1) &&
            rx_[1] != char('1' + s)) {
            const int other = rx_[1] - '1';
            if (other > s) {
                s = other; // the stations before it were lost
                continue;
            }
            // That record stays in rx_ for the next Read.
            if (mask) break; // the next frame has started
            s = other;
            continue;
        }
        const int r = parseRecord(s, s == last);
        if (r == 1) {
            // The first record decoded sets the time for the whole frame.
            if (!stamped && time) *time = ElapsedSeconds();
            stamped = true;
            mask |= 1 << s;
            ++s;
            continue;
        }
        if (r < 0) {
            // Searching from 1 drops at least one byte, so the loop moves on. The '0' found may be
            // a data byte, so parseRecord checks from there again.
            const size_t next = rx_.find('0', 1);
            skipped += next == std::string::npos ? rx_.size() : next;
            rx_.erase(0, next == std::string::npos ? rx_.size() : next);
            continue;
        }
        if (HungUp() || ElapsedSeconds() >= deadline) break;
        const int left = int((deadline - ElapsedSeconds()) * 1000) + 1;
        ReadWaiting(left < 10 ? left : 10, rx_);
        if (HungUp()) break;
    }
    if (skipped) {
        if (!inFailureRun_ && log_)
            log_->Format(-1, "Read Head failed.  Record Length too long %d/%d.", int(skipped),
                         recordLength_);
        inFailureRun_ = true;
    } else if (mask) {
        inFailureRun_ = false;
    }
    // A poll is used up by one frame; clearing the mode makes the next Read poll again.
    if (currentMode_ == pollCommand_) currentMode_ = 0;
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    return mask;
}
